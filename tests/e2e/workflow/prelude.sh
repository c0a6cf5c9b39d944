# The shell functions shared by the workflow scripts: a script written into a
# run directory is its first line, the functions, then its own text (so it
# runs alone); the argument check gives the messages the scripts always gave,
# in the order of the arguments, under dash.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"
SRC=$(cd "$HERE/../../../workflow" && pwd)
PRELUDE="$SRC/lib/prelude.sh"
command -v dash >/dev/null || { fail "dash is missing"; finish; }
dash -n "$PRELUDE" 2>"$T/err" || fail "prelude.sh does not parse under dash: $(cat "$T/err")"
if grep -vE '^[[:space:]]*#' "$PRELUDE" | grep -nE '(^|[^A-Za-z_])eval([^A-Za-z_]|$)' > "$T/eval"; then
    fail "prelude.sh uses eval: $(cat "$T/eval")"
fi

# Written script = first line + prelude + the rest, and it is what ran.
expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1
expect_status 0 "$QUELMO" createindex db tmp -k 5
written="$(run_dir tmp)/createindex.sh"
{ head -n 1 "$SRC/createindex.sh"; cat "$PRELUDE"; tail -n +2 "$SRC/createindex.sh"; } > want.sh
expect_same "$written" want.sh
[ -f db.idx.dbtype ] || fail "createindex through the written script made no index"
# The written script stands alone: called by hand with wrong arguments it
# answers with the usage from its shared check.
expect_status 1 env QUELMO="$QUELMO" dash "$written" db
expect_contains out "Please provide <sequenceDB> <tmp>"

# checkArgs: one case per line: roles | arguments | status | output.
: > in1.dbtype
: > out1; : > out1.index; : > out1.dbtype
# Outputs a killed run left unfinished: the run writes them anew. A marked
# one, one whose removal stopped after its data, a marked header database.
: > marked; : > marked.index; : > marked.dbtype; : > marked.unfinished.replacing
: > typeonly.index; : > typeonly.dbtype
: > hmarked; : > hmarked.index; : > hmarked.dbtype; : > hmarked_h.unfinished.replacing
mkdir have
while IFS='|' read -r roles args status want; do
    # shellcheck disable=SC2086
    got=$(cd "$T" && dash -c '. "$1"; shift; ROLES="$1"; shift; checkArgs "<a> <b>" "$ROLES" "$@"; echo passed' \
        check "$PRELUDE" "$roles" $args 2>&1)
    code=$?
    [ "$code" = "$status" ] || fail "checkArgs '$roles' $args: exit $code, expected $status ($got)"
    [ "$got" = "$(printf '%b' "$want")" ] || fail "checkArgs '$roles' $args: '$got', expected '$want'"
done <<'CASES'
in out tmp|in1 new have|0|passed
in out tmp|in1 new|1|Please provide <a> <b>
in out tmp|in1 new have extra|1|Please provide <a> <b>
in out tmp|missing new have|1|missing.dbtype not found!
in out tmp|in1 out1 have|1|out1.dbtype exists already!
in out tmp|missing out1 have|1|missing.dbtype not found!
in out tmp|in1 marked have|0|passed
in out tmp|in1 typeonly have|0|passed
in out tmp|in1 hmarked have|0|passed
in out tmp|in1 new made|0|tmp directory made not found!\npassed
- in|anything in1|0|passed
in in out tmp ...|in1 in1 new have x y|0|passed
in in out tmp ...|in1 in1 new|1|Please provide <a> <b>
- ...|x|0|passed
- ...||1|Please provide <a> <b>
CASES
[ -d made ] || fail "checkArgs did not make the missing run directory"

# notExists: a step whose database output is not finished still has to run,
# and so does a step with one of its outputs missing or unfinished.
# One case per line: the arguments | status (0: the step runs).
: > split.0; : > split.index; : > split.dbtype
: > flat.tsv
# A table that the database writer put in place before its mark went.
: > placed.tsv; : > placed.tsv.unfinished.replacing
while IFS='|' read -r args status; do
    # shellcheck disable=SC2086
    (cd "$T" && dash -c '. "$1"; shift; notExists "$@"' check "$PRELUDE" $args)
    code=$?
    [ "$code" = "$status" ] || fail "notExists $args: exit $code, expected $status"
done <<'CASES'
out1.dbtype|1
split.dbtype|1
marked.dbtype|0
typeonly.dbtype|0
hmarked.dbtype|0
missing.dbtype|0
flat.tsv|1
missing.tsv|0
placed.tsv|0
out1.dbtype split.dbtype flat.tsv|1
out1.dbtype missing.dbtype|0
missing.dbtype out1.dbtype|0
out1.dbtype marked.dbtype|0
split.dbtype placed.tsv|0
CASES

# refuseDb: the outputs of one command are refused only when all of them
# are finished. The arguments | status | output.
while IFS='|' read -r args status want; do
    # shellcheck disable=SC2086
    got=$(cd "$T" && dash -c '. "$1"; shift; refuseDb "$@"; echo passed' check "$PRELUDE" $args 2>&1)
    code=$?
    [ "$code" = "$status" ] && [ "$got" = "$want" ] || fail "refuseDb $args: exit $code, '$got'"
done <<'CASES'
out1 split|1|out1.dbtype exists already!
out1 missing|0|passed
marked out1|0|passed
out1 hmarked|0|passed
new|0|passed
CASES

# placeOutputs: the outputs of a set are staged first, all of them, and
# renamed together; one that cannot be staged leaves every older output and
# nothing beside them. A rerun after a kill among the renames (an output in
# place is the run directory's file itself) finishes the set.
mkdir -p po/run
place() { (cd "$T/po" && TMP_PATH=run dash -c '. "$1"; shift; placeOutputs "$@"' check "$PRELUDE" "$@") > "$T/po.out" 2>&1; }
echo older > po/o_a; echo older > po/o_b
echo newer > po/run/a
place o a b && fail "placeOutputs without run/b succeeded"
[ "$(cat po/o_a po/o_b)" = "$(printf 'older\nolder')" ] || fail "a failed placeOutputs changed the older outputs"
[ -z "$(ls po | grep -v '^o_[ab]$\|^run$')" ] || fail "a failed placeOutputs left $(ls po)"
echo newer > po/run/b
ln -f po/run/a po/o_a
place o a b || fail "placeOutputs after a kill among its renames failed: $(cat "$T/po.out")"
[ "$(cat po/o_a po/o_b)" = "$(printf 'newer\nnewer')" ] || fail "placeOutputs did not place both outputs"
[ -z "$(ls po/run)" ] && [ -z "$(ls po | grep -v '^o_[ab]$\|^run$')" ] || fail "placeOutputs left $(ls po po/run)"

# Locks the command holds for the script (LOCKED_OUTPUTS for the process
# LOCKED_OUTPUTS_PID): placing the set removes its lock files; at its end
# (a failed step, set -e, or success) the script removes those of the outputs
# it did not place, never a lock it does not hold (another run's), nor one
# beside a file staged under the output's name (a killed run's).
held() {
    (cd "$T/po" && LOCKED_OUTPUTS="$(printf 'o_a\no_b\no_c\n')" TMP_PATH=run dash -ec \
        '. "$1"; shift; LOCKED_OUTPUTS_PID=$$; for o in a b c; do checkFlatOutput "o_$o"; done; eval "$1"' \
        check "$PRELUDE" "$1") > "$T/po.out" 2>&1
}
locks() { (cd "$T/po" && ls ./*.lock 2>/dev/null | tr '\n' ' '); }
# script body | status | lock files left
while IFS='|' read -r body want left; do
    rm -f po/*.lock po/*.unfinished
    touch po/o_a.lock po/o_b.lock po/o_c.lock po/o_d.lock
    echo newer > po/run/a; echo newer > po/run/b
    held "$body"
    got=$?
    [ "$got" -eq "$want" ] || fail "'$body' with held locks: exit $got, expected $want: $(cat "$T/po.out")"
    [ "$(locks)" = "$left" ] || fail "'$body' with held locks left lock files '$(locks)', expected '$left'"
done <<CASES
placeOutputs o a b|0|./o_d.lock 
placeOutputs o a b; fail later|1|./o_d.lock 
fail "a step died"|1|./o_d.lock 
false|1|./o_d.lock 
echo mine > o_b.unfinished; false|1|./o_b.lock ./o_d.lock 
unlockOutput o_d; fail "a step died"|1|./o_d.lock 
CASES
rm -f po/*.lock po/*.unfinished
finish
