#!/bin/bash
# databases: the choice of download tool. aria2c comes first (here a stand-in
# that records its call and fails, so curl takes over), a machine with only
# wget downloads through it, and one with none of the three stops.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/databases/mirror.inc"
F="$QUELMO_FIXTURES"

PFAM=www/pub/databases/Pfam/current_release
mkdir -p "$PFAM"
cat "$F/import/globins4.sto" "$F/import/fn3_excerpt.sto" | gzip > "$PFAM/Pfam-A.seed.gz"
printf 'Pfam release : 37.0\n' | gzip > "$PFAM/Pfam.version.gz"
# Kalamari fetches its genomes without aria2c.
K=www/lskatz/Kalamari/v3.7/src
mkdir -p "$K" www/entrez/eutils
printf 'scientificName\tnuccoreAcc\ttaxid\nS21\tNC_000001.1\t21\n' > "$K/chromosomes.tsv"
printf '>NC_000001.1 genome\nACGTACGT\n' > www/entrez/eutils/efetch.fcgi
mirror_taxdump
serve_mirror

# A failing aria2c is tried first, with resume and the connection count
# (at most 16), its connect and stall timeouts, low-speed limit and tries,
# then curl
# fetches the file.
P=$(only curl)
printf '#!/bin/sh\necho "$*" >> "%s/aria.log"\nexit 1\n' "$T" > "$P/aria2c"
chmod +x "$P/aria2c"
expect_status 0 env PATH="$P" "$QUELMO" databases Pfam-A.seed aria aria_tmp --threads 32
[ -s aria.dbtype ] || fail "not built after aria2c failed: $(tail -5 out)"
[ "$(wc -l < aria.log)" = 2 ] || fail "aria2c calls: $(cat aria.log)"
[ "$(grep -cE -- '^-c --max-connection-per-server=16 --allow-overwrite=true --connect-timeout=60 --timeout=60 --lowest-speed-limit=1024 --max-tries=3 --retry-wait=1 -o (version|db\.msa\.gz)\.aria2 -d aria_tmp/[0-9]+ http://127\.0\.0\.1:' aria.log)" = 2 ] \
  || fail "aria2c calls: $(cat aria.log)"
[ -z "$(find aria_tmp -name '*.curl' -o -name '*.aria2')" ] || fail "temporary download files left"
: > aria.log
expect_status 0 env PATH="$P" "$QUELMO" databases Kalamari kal kal_tmp
expect_fasta kal '>NC_000001.1 genome TaxID=21 \nACGTACGT\n'
grep -q 'chromosomes.tsv$' aria.log || fail "aria2c not tried for the table: $(cat aria.log)"
grep -q efetch aria.log && fail "aria2c tried for the genomes: $(cat aria.log)"

# Only wget: the same database.
P=$(only wget)
expect_status 0 env PATH="$P" "$QUELMO" databases Pfam-A.seed wget wget_tmp
[ -s wget.dbtype ] || fail "not built with wget: $(tail -5 out)"
expect_same_db wget aria
[ -z "$(find wget_tmp -name '*.wget')" ] || fail "wget's temporary file left"

# None of the three.
P=$(only)
expect_status 1 env PATH="$P" "$QUELMO" databases Pfam-A.seed none none_tmp
expect_contains out "No download tool found in PATH. Please install aria2c, curl or wget."
[ ! -e none.dbtype ] || fail "a database without a download tool"
stop_server
finish
