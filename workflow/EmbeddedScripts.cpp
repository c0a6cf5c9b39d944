// Table of the embedded workflow scripts (workflow/*.sh) and their shared
// functions (workflow/lib/prelude.sh).
#include "EmbeddedScripts.h"

#include <cstdlib>

#include "Debug.h"
#include "embedded_data.h"

namespace {
// Keeps the built-in workflow scripts in a constant table and finds them by file name. get() scans
// the table from the start and returns a reference into it, so callers neither copy nor free the
// text. The shared shell functions are held apart from the table and come from prelude().
#define SCRIPT(file, symbol)                                                                                           \
    { file, symbol, symbol##_len }
// SCRIPT("blastp.sh", blastp_sh) expands to { "blastp.sh", blastp_sh, blastp_sh_len }, so each
// symbol needs a matching _len in the embedded data.
const EmbeddedScript SCRIPTS[] = {
    SCRIPT("blastp.sh", blastp_sh),
    SCRIPT("blastpgp.sh", blastpgp_sh),
    SCRIPT("translated_search.sh", translated_search_sh),
    SCRIPT("blastn.sh", blastn_sh),
    SCRIPT("easysearch.sh", easysearch_sh),
    SCRIPT("cascaded_clustering.sh", cascaded_clustering_sh),
    SCRIPT("clustering.sh", clustering_sh),
    SCRIPT("nucleotide_clustering.sh", nucleotide_clustering_sh),
    SCRIPT("tessaly.sh", tessaly_sh),
    SCRIPT("tsv2exprofiledb.sh", tsv2exprofiledb_sh),
    SCRIPT("easycluster.sh", easycluster_sh),
    SCRIPT("createindex.sh", createindex_sh),
    SCRIPT("rbh.sh", rbh_sh),
    SCRIPT("easyrbh.sh", easyrbh_sh),
    SCRIPT("map.sh", map_sh),
    SCRIPT("update_clustering.sh", update_clustering_sh),
    SCRIPT("taxonomy.sh", taxonomy_sh),
    SCRIPT("taxpercontig.sh", taxpercontig_sh),
    SCRIPT("easy-taxonomy.sh", easy_taxonomy_sh),
    SCRIPT("createtaxdb.sh", createtaxdb_sh),
    SCRIPT("linsearch.sh", linsearch_sh),
    SCRIPT("searchtargetprofile.sh", searchtargetprofile_sh),
    SCRIPT("iterativepp.sh", iterativepp_sh),
    SCRIPT("searchslicedtargetprofile.sh", searchslicedtargetprofile_sh),
    SCRIPT("download.sh", download_sh),
    SCRIPT("multihitdb.sh", multihitdb_sh),
    SCRIPT("multihitsearch.sh", multihitsearch_sh),
    SCRIPT("enrich.sh", enrich_sh),
};
#undef SCRIPT
} // namespace

// The name must match exactly, with its extension: "map.sh" is found, "map" ends the process. The
// returned reference stays valid for the whole run.
const EmbeddedScript &EmbeddedScripts::get(const std::string &name) {
    for (const EmbeddedScript &script : SCRIPTS) {
        if (name == script.name) {
            return script;
        }
    }
    Debug(Debug::ERROR) << "No built-in workflow script " << name << "\n";
    EXIT(EXIT_FAILURE);
}

// Created on the first call and shared afterwards. Since it is not in SCRIPTS,
// get("lib/prelude.sh") does not find it.
const EmbeddedScript &EmbeddedScripts::prelude() {
    static const EmbeddedScript PRELUDE = {"lib/prelude.sh", prelude_sh, prelude_sh_len};
    return PRELUDE;
}
