#!/bin/sh -e
# Nearly identical sequences: the search workflow with the settings of map.
# $1 query, $2 target, $3 result, $4 run directory.
set -f
[ -z "$QUELMO" ] && echo "Please set the environment variable \$QUELMO to your QUELMO binary." && exit 1
[ "$#" -ne 4 ] && echo "Please provide <queryDB> <targetDB> <outDB> <tmp>" && exit 1
[ ! -f "$1.dbtype" ] && echo "$1.dbtype not found!" && exit 1
[ ! -f "$2.dbtype" ] && echo "$2.dbtype not found!" && exit 1
[ -f "$3.dbtype" ] && echo "$3.dbtype exists already!" && exit 1
[ ! -d "$4" ] && echo "tmp directory $4 not found!" && mkdir -p "$4"

# shellcheck disable=SC2086
exec "$QUELMO" search "$1" "$2" "$3" "$4" ${SEARCH_PAR}
