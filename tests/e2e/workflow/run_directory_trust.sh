# A run directory is trusted only when it is a real directory of this user
# that no one else can write: a directory prepared under a shared temporary
# directory (a planted script link, a linked or world-writable run directory,
# a foreign `latest`) is refused before anything is written or run.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1
expect_status 0 "$QUELMO" search db db o tmp
H=$(readlink tmp/latest)
cp "tmp/$H/.hash" hash
printf '#!/bin/sh\necho ran > "%s/executed"\n' "$T" > victim
chmod +x victim
cp victim victim.orig

# prepare CASE: a fresh tmp holding the run directory of CASE.
prepare() {
    rm -rf tmp o o.* elsewhere
    case "$1" in
    script_link)
        mkdir -p "tmp/$H"; cp hash "tmp/$H/.hash"; ln -s "$T/victim" "tmp/$H/blastp.sh" ;;
    linked_dir)
        mkdir -p tmp elsewhere; chmod 700 elsewhere; cp hash elsewhere/.hash; ln -s "$T/elsewhere" "tmp/$H" ;;
    file_as_latest)
        mkdir -p tmp; echo keep > tmp/latest ;;
    world_writable)
        mkdir -p "tmp/$H"; cp hash "tmp/$H/.hash"; chmod 777 "tmp/$H" ;;
    group_writable)
        mkdir -p "tmp/$H"; cp hash "tmp/$H/.hash"; chmod 770 "tmp/$H" ;;
    foreign_owner)
        mkdir -p "tmp/$H"; cp hash "tmp/$H/.hash"; chmod 700 "tmp/$H"; chown nobody "tmp/$H" ;;
    esac
}

# case | message
while IFS='|' read -r name message; do
    if [ "$name" = foreign_owner ] && [ "$(id -u)" != 0 ]; then
        continue # only root can give a directory to another user
    fi
    prepare "$name"
    rm -f executed
    expect_status 1 "$QUELMO" search db db o tmp
    expect_contains err "$message"
    [ -e executed ] && fail "$name: the planted script ran"
    cmp -s victim victim.orig || fail "$name: the link target was overwritten"
    [ -e o.dbtype ] && fail "$name: a refused run wrote its result"
done <<'CASES'
linked_dir|is a symbolic link
file_as_latest|is not a link of this user to a run directory
world_writable|is writable by other users
group_writable|is writable by other users
foreign_owner|is owned by another user
CASES

# The issue's reproduction: a link named like the script in a directory of
# our own is not followed; the script is written as a new file and the
# link's target stays as it was.
prepare script_link
expect_status 0 "$QUELMO" search db db o tmp
[ -e executed ] && fail "a planted script link was executed"
cmp -s victim victim.orig || fail "a planted script link had its target overwritten"
[ -L "tmp/$H/blastp.sh" ] && fail "the script link was left in place"
[ -e o.dbtype ] || fail "the run in a private directory did not finish"

# A regular file named latest is kept as it was.
prepare file_as_latest
expect_status 1 "$QUELMO" search db db o tmp
[ "$(cat tmp/latest)" = keep ] || fail "a regular file named latest was replaced"
finish
