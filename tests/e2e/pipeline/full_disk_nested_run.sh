# easy-cluster with its temporary directory on a small file system that is
# full at each point of the run in turn (4 KiB more room each time, until the
# run finishes): every run that meets the full disk fails, and the same
# command with room again finishes with the outputs of a clean run.
# At one of the points the room ends at the hash record of the nested
# cluster run, which then must not block the rerun. A tmpfs of its own needs
# a mount namespace: as root only.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

if [ "$(id -u)" != 0 ] || ! unshare -m true 2> /dev/null; then
    echo "SKIP: no mount namespace of its own (root only), the small disk rows do not run"
    finish
fi
awk '/^>/ { n++ } n <= 12' "$PROTEINS" > t12.fa
CMD="$QUELMO easy-cluster $T/t12.fa res small/tmp -k 5 --alph-size 8 --threads 1"
mkdir clean
# shellcheck disable=SC2086
(cd clean && mkdir small && $CMD) > clean.out 2>&1 || fail "easy-cluster failed with room: $(tail -1 clean.out)"
(cd clean && md5sum res_*) > clean.md5

sweep() {
    mkdir -p run/small && mount -t tmpfs -o size=2m tmpfs run/small || { fail "could not mount a tmpfs"; return; }
    free=0
    nested=0
    while [ "$free" -le 1024 ]; do
        rm -rf run/small/* run/res_*
        avail=$(df -k --output=avail run/small | tail -1)
        [ "$avail" -gt "$free" ] && dd if=/dev/zero of=run/small/fill bs=1k count=$((avail - free)) 2> /dev/null
        # shellcheck disable=SC2086
        (cd run && $CMD) > "full$free.out" 2>&1
        rc=$?
        rm -f run/small/fill
        [ "$rc" -eq 0 ] && break
        # Every write and close failure names its cause.
        [ "$rc" -eq 1 ] && grep -q 'No space left on device' "full$free.out" ||
            fail "with $free KiB free: exit $rc, $(grep -a 'rror' "full$free.out" | tail -1)"
        ! grep -q 'clu_tmp/[0-9]*/\.hash' "full$free.out" || nested=1
        # shellcheck disable=SC2086
        (cd run && $CMD) > "again$free.out" 2>&1 ||
            fail "with room again after $free KiB free: $(grep -av '^ ' "again$free.out" | tail -1)"
        (cd run && md5sum res_*) 2> /dev/null | cmp -s - clean.md5 ||
            fail "with room again after $free KiB free: not the outputs of a clean run"
        free=$((free + 4))
    done
    [ "$free" -le 1024 ] || fail "easy-cluster did not finish with 1 MiB free"
    [ "$nested" = 1 ] || fail "no point met the hash record of the nested run: the rows show nothing"
    umount run/small
}
T="$T" CMD="$CMD" unshare -m bash -uc "cd '$T'; $(declare -f fail sweep); FAILED=0; sweep; exit \$FAILED" ||
    fail "the small disk rows failed"
finish
