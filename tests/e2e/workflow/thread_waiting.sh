# Idle OpenMP threads wait passively: without a policy in the environment the
# binary sets OMP_WAIT_POLICY=PASSIVE for itself and every step it starts; a
# policy the user chose reaches the steps unchanged.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"

cat > "$T/policy.sh" <<'POLICY'
#!/bin/sh
echo "$2 ${OMP_WAIT_POLICY-unset}" >> "$POLICY_LOG"
exec "$@"
POLICY
export POLICY_LOG="$T/policy.log"
printf '>a\nMKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWY\n>b\nMKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWY\n' > p.fa
expect_status 0 "$QUELMO" createdb p.fa pdb -v 1

for policy in "" active; do
    rm -f "$POLICY_LOG"
    rm -rf tmp lin lin.*
    if [ -z "$policy" ]; then
        expect_status 0 env -u OMP_WAIT_POLICY "$QUELMO" tessaly pdb lin tmp --mpi-runner "sh $T/policy.sh"
        want=PASSIVE
    else
        expect_status 0 env OMP_WAIT_POLICY="$policy" "$QUELMO" tessaly pdb lin tmp --mpi-runner "sh $T/policy.sh"
        want=$policy
    fi
    [ -s "$POLICY_LOG" ] || fail "the runner never ran"
    bad=$(grep -v " $want\$" "$POLICY_LOG" | head -3)
    [ -z "$bad" ] || fail "steps did not get OMP_WAIT_POLICY=$want: $bad"
done
finish
