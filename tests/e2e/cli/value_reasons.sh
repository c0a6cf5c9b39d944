#!/bin/bash
# A refused option value is named with the option, the text given and what
# the option takes, on standard error at -v 1 already, and no help screen is
# printed before it. A long name guessed for a one-letter option gets that
# option as its suggestion.
. "$QUELMO_E2E_LIB"

printf 'MKV\n\0' > qdb; printf '\0\0\0\0' > qdb.dbtype
printf 'x\0' > alndb; printf '\5\0\0\0' > alndb.dbtype

# the positional databases of the module of a row
databases_of() {
  case "$1" in
  prefilter) echo qdb qdb out ;;
  align) echo qdb qdb alndb out ;;
  esac
}

# module|arguments|the reason line|the last line
while IFS='|' read -r module args reason last; do
  [ -z "$module" ] && continue
  # shellcheck disable=SC2046
  set -- $(databases_of "$module")
  # shellcheck disable=SC2086
  expect_status 1 "$QUELMO" "$module" "$@" -v 1 $args
  expect_contains "$T/err" "$reason"
  [ -z "$last" ] || expect_contains "$T/err" "$last"
  [ -s "$T/out" ] && fail "$module $args -v 1 wrote to standard output: $(head -c 200 "$T/out")"
  # At the default level the help screen would be on standard output.
  # shellcheck disable=SC2086
  expect_status 1 "$QUELMO" "$module" "$@" $args
  expect_contains "$T/err" "$reason"
  grep -q -e '^usage:' -e '^options:' "$T/out" && fail "$module $args printed the help screen"
done <<'ROWS'
prefilter|-s abc|Invalid value "abc" of -s (Sensitivity): it takes a decimal number of at least 0|Error in argument -s
align|-c 1.5|Invalid value "1.5" of -c (Coverage threshold): it takes a decimal number from 0.0 to 1.0|Error in argument -c
prefilter|--threads 0|Invalid value "0" of --threads (Threads): it takes a whole number of at least 1|Error in argument --threads
prefilter|--threads 99999999999|Invalid value "99999999999" of --threads (Threads): it takes a whole number of at least 1; this number is too large|Error in argument --threads
align|--cov-mode 9|Invalid value "9" of --cov-mode (Coverage mode): it takes a whole number from 0 to 5|Error in argument --cov-mode
align|--compressed 2|Invalid value "2" of --compressed (Compressed): it takes 0 or 1|Error in argument --compressed
align|-e abc|Invalid value "abc" of -e (E-value threshold): it takes a number such as 0.001 or 1e-5|Error in argument -e
align|--min-seq-id 5.1|Invalid value "5.1" of --min-seq-id (Seq. id. threshold): it takes a decimal number from 0.0 to 1.0|Error in argument --min-seq-id
prefilter|--split-memory-limit 1g|Invalid value "1g" of --split-memory-limit (Split memory limit): it takes 0 or a size such as 100M or 2G|Error in argument regex --split-memory-limit
align|--gap-open aa:11|Invalid value "aa:11" of --gap-open (Gap open cost): it takes a whole number of at least 0 for both parts, or aa:VALUE,nucl:VALUE|Error in value parsing --gap-open
prefilter|--k-score x|Invalid value "x" of --k-score (k-score): it takes a whole number of at least 0 for both parts, or seq:VALUE,prof:VALUE|Error in value parsing --k-score
prefilter|--diag-score maybe|Invalid value "maybe" of --diag-score (Diagonal scoring): it takes 1 or 0 (true or false)|Invalid boolean string maybe
align|-e -5|-e -5 is outside its range 0.0-inf|
ROWS

# Unrecognised options: the suggestion, also through the display name.
while IFS='|' read -r module args suggestion; do
  [ -z "$module" ] && continue
  # shellcheck disable=SC2046
  set -- $(databases_of "$module")
  # shellcheck disable=SC2086
  expect_status 1 "$QUELMO" "$module" "$@" -v 1 $args
  expect_contains "$T/err" "$suggestion"
done <<'ROWS'
align|--evalue 1e-5|Unrecognized parameter "--evalue". Did you mean "-e" (E-value threshold)?
prefilter|--sensitivity 4|Unrecognized parameter "--sensitivity". Did you mean "-s" (Sensitivity)?
align|--coverage 0.5|Unrecognized parameter "--coverage". Did you mean "-c" (Coverage threshold)?
prefilter|--thread 4|Unrecognized parameter "--thread". Did you mean "--threads" (Threads)?
ROWS
finish
