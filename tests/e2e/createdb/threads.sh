#!/bin/bash
# Several threads parse the input in blocks cut before a '>' that starts a
# line, and store it in input order: every output file, the messages and the
# exit status must be those of one thread, wherever the cuts fall (small
# blocks put record starts at every edge) and whatever the input holds.
. "$QUELMO_E2E_LIB"

python3 - <<'EOF'
import random
random.seed(7)
aa = "ACDEFGHIKLMNPQRSTVWY"
def seq(n):
    return "".join(random.choice(aa) for _ in range(n))
def lines(s, width):
    return [s[i:i + width] for i in range(0, len(s), width)] or []
out = []
for i in range(700):
    kind = i % 11
    if kind == 0:
        out.append(">e%d empty record\n" % i)                      # no residues
    elif kind == 1:
        out.append(">long%d\n%s\n" % (i, seq(2000)))                # one long line
    elif kind == 2:
        out.append(">crlf%d with\tcomment\r\n%s\r\n%s\r\n" % (i, seq(40), seq(17)))
    elif kind == 3:
        out.append(">gnl|noid%d\n%s\n" % (i, seq(30)))              # no identifier
    elif kind == 4:
        out.append(">at%d user@host >not a start\n%s>x\n\n\n" % (i, seq(25)))
    elif kind == 5:
        out.append(">sp|P%05d|NAME_%d desc\n" % (i, i) + "\n".join(lines(seq(150), 60)) + "\n")
    else:
        out.append(">r%d\n%s\n" % (i, seq(random.randint(1, 300))))
text = "".join(out)
open("mixed.fa", "w").write("  junk before\n" + text)
# Single-line records only, for link mode.
single = "".join(">s%d d\n%s\n" % (i, seq(random.randint(1, 200))) for i in range(800))
open("single.fa", "w").write(single)
# A FASTQ record in the middle: the rest goes to the ordinary scanner.
half = len(out) // 2
fq = "@q1 x\n%s\n+\n%s\n" % ("ACGT" * 5, ">@+!" * 5)
open("fastq_mid.fa", "w").write("".join(out[:half]) + fq + "".join(out[half:half + 50]))
fqs = "".join("@f%d\n%s\n+\n%s\n" % (i, "ACGTN" * 4, "@>II+" * 4) for i in range(300))
open("reads.fq", "w").write(fqs)
# A NUL and an empty name late in the input, at record numbers > 0.
open("nul.fa", "w").write("".join(out[:300]) + ">bad\nAC\0DE\n" + "".join(out[300:400]))
open("noname.fa", "w").write("".join(out[:400]) + ">\nACDE\n" + "".join(out[400:450]))
EOF
gzip -c mixed.fa > mixed.fa.gz
bzip2 -c mixed.fa > mixed.fa.bz2
head -c 30000 mixed.fa.gz > cut.fa.gz
: > empty.fa
# A database of FASTA texts: each entry is read like a file.
tar cf texts.tar mixed.fa single.fa
"$QUELMO" tar2db texts.tar texts --output-dbtype 12 --threads 1 > /dev/null || fail "tar2db"
IN=$T

# Runs createdb in directory $1 and keeps status, messages (without the
# command line, the thread count and timings) and the list of files written.
run() { # dir threads args...
    dir=$1; threads=$2; shift 2
    mkdir -p "$dir"
    (cd "$dir" && "$QUELMO" createdb "$@" db --threads "$threads" > out 2> err; echo $? > status)
    sed -e 1d -e '/^Threads /d' -e '/Time for/d' "$dir/out" > "$dir/messages"
    (cd "$dir" && ls > files)
}

# name | inputs and options
rows=(
  "mixed|$IN/mixed.fa"
  "unshuffled|$IN/mixed.fa --shuffle 0 --id-offset 7"
  "gzip|$IN/mixed.fa.gz"
  "bzip2|$IN/mixed.fa.bz2 --dbtype 2"
  "several_files|$IN/mixed.fa $IN/empty.fa $IN/single.fa"
  "database|$IN/texts"
  "link|$IN/single.fa --createdb-mode 1"
  "link_multiline|$IN/single.fa $IN/mixed.fa --createdb-mode 1"
  "compressed|$IN/mixed.fa --compressed 1"
  "no_lookup|$IN/mixed.fa --write-lookup 0"
  "fastq_in_the_middle|$IN/fastq_mid.fa"
  "fastq|$IN/reads.fq"
  "nul_byte|$IN/nul.fa"
  "empty_name|$IN/noname.fa"
  "truncated_gzip|$IN/cut.fa.gz"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name args <<< "$row"
    # shellcheck disable=SC2086
    QUELMO_CREATEDB_BLOCK_SIZE= run "$name/1" 1 $args
    for size in 7 4096 ""; do
        # shellcheck disable=SC2086
        QUELMO_CREATEDB_BLOCK_SIZE=$size run "$name/4_$size" 4 $args
        for f in status messages err $(cat "$name/1/files"); do
            case $f in out | files) continue ;; esac
            if [ -L "$name/1/$f" ]; then
                [ "$(readlink "$name/1/$f")" = "$(readlink "$name/4_$size/$f")" ] || fail "$name, block size $size: link $f differs"
            else
                cmp -s "$name/1/$f" "$name/4_$size/$f" || fail "$name, block size '$size': $f differs from one thread"
            fi
        done
        expect_same "$name/1/files" "$name/4_$size/files"
    done
done

# The runs above reach the paths they are meant to test.
expect_contains mixed/1/messages "bytes before the first header"
expect_contains mixed/1/messages "Cannot extract identifier from entry 3"
expect_contains unshuffled/1/messages "Cannot extract identifier from entry 10"
expect_contains link/1/messages "We recompute with --shuffle 0"
[ -L link/4_7/db ] || fail "link mode did not link with four threads"
expect_contains link_multiline/1/messages "Continue with --createdb-mode 0"
expect_contains nul_byte/1/err "Fasta entry 300 (bad) of $IN/nul.fa holds a NUL byte"
expect_contains empty_name/1/err "Fasta entry 400 is invalid"
expect_contains truncated_gzip/1/err "truncated gzip stream"
for name in nul_byte empty_name truncated_gzip; do
    [ "$(cat $name/1/status)" = 1 ] || fail "$name: status $(cat $name/1/status)"
done
[ "$(wc -l < fastq/1/db.index)" = 300 ] || fail "FASTQ records lost"
[ "$(wc -l < fastq_in_the_middle/1/db.index)" = 401 ] || fail "records around the FASTQ record lost"
[ "$(wc -l < mixed/1/db.index)" = 700 ] || fail "records of the mixed input lost"

# Standard input through blocks.
mkdir -p stdin1 stdin4
(cd stdin1 && "$QUELMO" createdb stdin db --threads 1 < "$IN/mixed.fa" > out 2> err)
(cd stdin4 && QUELMO_CREATEDB_BLOCK_SIZE=333 "$QUELMO" createdb stdin db --threads 4 < "$IN/mixed.fa" > out 2> err)
for f in db db.index db_h db_h.index db.lookup db.source db.dbtype; do
    expect_same "stdin1/$f" "stdin4/$f"
done
finish
