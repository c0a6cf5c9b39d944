# enrich: queries searched against target profiles (one per family
# representative) get their hits on the profiles expanded into hits on the
# profiles' members. One iteration equals the module chain run by hand; with
# three, the first two iterations keep hits by --e-profile and the last by -e;
# a run killed after an in-place step (subtraction, expansion, merge) resumes
# without repeating it and gives the same result; --remove-tmp-files leaves
# an empty run directory. Short k-mers (-k 5) keep the prefilter fast.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"
. "$HERE/../workflow/stepwrapper.inc"

# Queries: the first domain of eight four-member families; targets: the other
# three of each and every twelfth other domain.
awk '/^>/ { c[$2]++ } c[$2] == 4 { print $2 }' "$PROTEINS" | sort -u | head -8 > fams
awk 'NR == FNR { f[$1] = 1; next } /^>/ { c[$2]++; k = f[$2] && c[$2] == 1 } k' fams "$PROTEINS" > q.fa
awk 'NR == FNR { f[$1] = 1; next } /^>/ { c[$2]++; n++; k = f[$2] ? c[$2] > 1 : n % 12 == 0 } k' fams "$PROTEINS" > t.fa
expect_status 0 "$QUELMO" createdb q.fa qdb -v 1
expect_status 0 "$QUELMO" createdb t.fa tdb -v 1
# Target profiles: one per family (its first target) and per other domain,
# built from the representative's hits among all targets.
entries() { dump "$1" | awk '/^== / { k = $2; next } { print k "\t" $0 }'; }
entries tdb_h | awk '!($3 in seen) { seen[$3] = 1; print $1 }' > reps
expect_status 0 "$QUELMO" createsubdb reps tdb trep -v 1
expect_status 0 "$QUELMO" search trep tdb tres tmpt -a -k 5 -v 1
expect_status 0 "$QUELMO" result2profile trep tdb tres tprof -v 1
expect_status 0 "$QUELMO" profile2consensus tprof tprof_consensus -v 1

# One iteration: search, query profiles, prefilter, alignment and expansion.
: > "$STEP_LOG"
expect_status 0 "$QSTEP" enrich qdb tdb tprof tres one tmp1 --num-iterations 1 -k 5
for m in subtractdbs mergedbs; do grep -qx "$m" "$STEP_LOG" && fail "one iteration ran $m"; done
[ "$(grep -cx result2profile "$STEP_LOG")" -eq 1 ] || fail "one iteration built further profiles"
mkdir hand
expect_status 0 "$QUELMO" search qdb tprof hand/search hand/tmp -a --num-iterations 1 --exhaustive-search 1 -s 4 -k 5
expect_status 0 "$QUELMO" result2profile qdb tprof hand/search hand/prof
expect_status 0 "$QUELMO" prefilter hand/prof tprof_consensus hand/pref -s 4 -k 5
expect_status 0 "$QUELMO" align hand/prof tprof_consensus hand/pref hand/aln -a
expect_status 0 "$QUELMO" expandaln hand/prof tdb hand/aln tres hand/exp --expansion-mode 1
same_db hand/exp one
check_db one 5
# The expansion reaches members, which have no profile of their own.
members=$(entries one | awk 'NR == FNR { rep[$1] = 1; next } !($2 in rep)' reps - | wc -l)
[ "$members" -gt 0 ] || fail "no hit on a member sequence"

# Three iterations: -e of the alignment and expansion steps per iteration,
# from the command lines of every step (a stand-in binary logs them; only the
# script's own alignments use the consensus). With -v 1 nothing but errors is
# printed: no trace of the script's commands, no progress of its steps.
cat > "$T/qargs" <<WRAPPER
#!/bin/bash
echo "\$*" >> "$T/args.log"
exec -a "\$0" "$QUELMO" "\$@"
WRAPPER
chmod +x "$T/qargs"
expect_status 0 "$T/qargs" enrich qdb tdb tprof tres three tmp3 -k 5 --e-profile 1e-40 -e 0.01 -v 1
check_db three 5
for m in "align .*_consensus" "expandaln "; do
    got=$(grep -E "^$m" "$T/args.log" | sed 's/.* -e \([^ ]*\).*/\1/' | tr '\n' ' ')
    [ "$got" = "1e-40 1e-40 0.01 " ] || fail "'$m' ran with -e '$got'"
done
[ -s three.index ] || fail "no result of three iterations"
[ ! -s out ] && [ ! -s err ] || fail "enrich -v 1 printed more than errors: $(head -c 300 out err)"

# Resume: killed at a module; the rerun starts there and repeats nothing.
while IFS='|' read -r at nth rerun; do
    : > "$STEP_LOG"
    KILL_AT=$at KILL_NTH=$nth expect_status 137 "$QSTEP" enrich qdb tdb tprof tres "res_$at" "tmp_$at" -k 5 \
        --e-profile 1e-40 -e 0.01 --threads 2
    wait_unlocked "$(run_dir "tmp_$at")"
    [ ! -e "res_$at.dbtype" ] || fail "the run killed at $at wrote its result"
    : > "$STEP_LOG"
    expect_status 0 "$QSTEP" enrich qdb tdb tprof tres "res_$at" "tmp_$at" -k 5 --e-profile 1e-40 -e 0.01 --threads 2
    [ "$(tr '\n' ' ' < "$STEP_LOG")" = "enrich $rerun " ] ||
        fail "after a kill at $at #$nth the rerun ran '$(tr '\n' ' ' < "$STEP_LOG")'"
    same_db three "res_$at"
done <<'CASES'
mergedbs|1|mergedbs result2profile prefilter subtractdbs align expandaln mergedbs cpdb
result2profile|3|result2profile prefilter subtractdbs align expandaln mergedbs cpdb
expandaln|3|expandaln mergedbs cpdb
CASES

expect_status 0 "$QUELMO" enrich qdb tdb tprof tres clean tmpc -k 5 --e-profile 1e-40 -e 0.01 --remove-tmp-files 1
same_db three clean
left=$(ls "$(run_dir tmpc)")
[ -z "$left" ] || fail "left in the run directory: $(echo "$left" | tr '\n' ' ')"

# Refusals.
expect_status 1 "$QUELMO" enrich qdb tdb tprof tres three tmp3 -k 5 --e-profile 1e-40 -e 0.01
expect_contains out "three.dbtype exists already!"
expect_status 0 "$QUELMO" cpdb tprof tprof2 -v 1
expect_status 1 "$QUELMO" enrich qdb tdb tprof2 tres none tmp
expect_contains out "tprof2_consensus.dbtype not found!"
expect_status 1 "$QUELMO" enrich qdb tdb tprof tres none tmp --num-iterations 0
expect_contains err "Error in argument --num-iterations"
# The target profiles are typed: a sequence database does not pass.
expect_status 1 "$QUELMO" enrich qdb tdb tdb tres none tmp
[ ! -e none.dbtype ] || fail "a refused run wrote its result"
# A target result whose records do not fit the members ends the run with
# the corrupt-result error at the expansion: every entry of tres gets a
# record with a backtrace of other letters, or a member length that is not
# the member's.
entries tres > tres.tsv
for bad in 5Z3M x; do
    # after the lines of each entry, a copy of its first line changed
    awk -F'\t' -v OFS='\t' -v bad="$bad" '
        function flush() { if (n) { print first } }
        $1 != k { flush(); k = $1; n = 0 }
        { print; if (!n++) { first = $0; split($0, f, "\t")
            if (bad == "x") { f[11] = f[11] + 1 } else { f[12] = bad }
            first = f[1]; for (i = 2; i <= 12; i++) first = first OFS f[i] } }
        END { flush() }' tres.tsv > tbad.tsv
    expect_status 0 "$QUELMO" tsv2db tbad.tsv tbad --output-dbtype 5
    rm -rf badout* tmpb
    expect_status 1 "$QUELMO" enrich qdb tdb tprof tbad badout tmpb --num-iterations 1 -k 5
    cat out err > both
    expect_contains both "Corrupt result entry "
    expect_contains both " in database tbad"
    [ "$bad" = x ] && expect_contains both ", but its target sequence "
    [ "$bad" = x ] || expect_contains both "has a backtrace with the letter 'Z'"
    [ ! -e badout.dbtype ] || fail "a run on a corrupt target result wrote its result"
done
finish
