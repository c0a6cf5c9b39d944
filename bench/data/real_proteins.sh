#!/bin/sh
# Real protein sets for the clustering and protein search benchmarks, made
# from the complete bacterial genomes that Debian's example packages ship (no
# download): prodigal's predicted proteins of E. coli MG1655 and DH1
# (ragout-examples) and of four Klebsiella pneumoniae genomes with their
# plasmids (kleborate-examples: HS11286, Kp1084, MGH 78578, NTUH-K2044).
#
#   bench/data/real_proteins.sh OUTDIR
# Writes in OUTDIR (kept: a second run only checks the files):
#   ecoli_mg1655.faa   the MG1655 proteins (the search queries)
#   ecoli_dh1.faa      the DH1 proteins
#   klebsiella.faa     the four Klebsiella genomes' proteins (the search targets)
#   six_genomes.faa    all six genomes (the clustering set)
# Each protein is named GENOME_N (N counts the genome's genes in prodigal's
# order), so no tool's header parse can merge names; the header keeps
# prodigal's contig, coordinates and strand. The stop codon's '*' prodigal
# ends a protein with is removed, so every tool reads the same letters.
# Missing packages (prodigal, the example packages) are installed with apt-get.
set -eu
[ $# -eq 1 ] || { sed -n '2,17p' "$0"; exit 2; }
out=$1
ragout=/usr/share/doc/ragout/examples/E.Coli/references
kleb=/usr/share/doc/kleborate/examples/data

missing=""
for p in prodigal ragout-examples kleborate-examples xz-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

mkdir -p "$out"
cd "$out"
# genome NAME DECOMPRESSOR FILE: NAME.faa from prodigal's proteins of FILE
genome() {
    [ -s "$1.faa" ] && return 0
    "$2" -dc "$3" > "$1.fna"
    prodigal -q -i "$1.fna" -a "$1.raw.faa" -o /dev/null
    awk -v g="$1" '/^>/ { n++; split($0, w, " # "); c = substr(w[1], 2); sub(/_[0-9]+$/, "", c)
                          print ">" g "_" n " " c " " w[2] "-" w[3] " strand " w[4]; next }
                   { sub(/\*$/, ""); print }' "$1.raw.faa" > "$1.faa.part"
    mv "$1.faa.part" "$1.faa"
    rm -f "$1.fna" "$1.raw.faa"
}
genome MG1655 gzip "$ragout/MG1655-K12.fasta.gz"
genome DH1 gzip "$ragout/DH1.fasta.gz"
genome HS11286 xz "$kleb/Klebs_HS11286.fna.xz"
genome Kp1084 xz "$kleb/Klebs_Kp1084.fna.xz"
genome MGH78578 xz "$kleb/MGH78578.fna.xz"
genome NTUH-K2044 xz "$kleb/NTUH-K2044.fna.xz"

cp MG1655.faa ecoli_mg1655.faa
cp DH1.faa ecoli_dh1.faa
cat HS11286.faa Kp1084.faa MGH78578.faa NTUH-K2044.faa > klebsiella.faa
cat MG1655.faa DH1.faa klebsiella.faa > six_genomes.faa
for f in ecoli_mg1655 ecoli_dh1 klebsiella six_genomes; do
    echo "$f.faa: $(grep -c '^>' "$f.faa") proteins"
done
