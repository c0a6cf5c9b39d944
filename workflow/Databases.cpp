// databases: lists the catalogue of public databases, or downloads one row and
// builds it through the embedded download script.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Application.h"
#include "Command.h"
#include "CommandCaller.h"
#include "DatabaseDownload.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "Util.h"
#include "WorkflowRun.h"
#include "embedded_data.h"

namespace {
// Builds a table of downloadable databases at start-up, then either prints it or runs the download
// script for one row. databases() parses the arguments, renders the table through listDatabases
// and decides: with no arguments or with help it prints and exits with success, for an unknown
// name it prints the table with an error and fails, otherwise it continues to the download. For a
// download, the chosen row supplies the script text, its extra variables and the taxonomy switch,
// while the parsed parameters supply the option strings. The script is written into the run
// directory and started from there.
const int AMINO = 0;
const int NUCLEOTIDE = 1;
const int PROFILE = 2;

// Ties a catalogue entry to the embedded download script, so the rows differ only in their data
// and in the optional environment. The environment is empty unless a row passes key and value
// pairs.
DatabaseDownload row(const char *name, const char *description, const char *citation, const char *url, bool hasTaxonomy,
                     int dbType, std::vector<DatabaseDownload::Environment> environment = {}) {
    // The values are matched by position, so their order has to follow the fields of
    // DatabaseDownload.
    return DatabaseDownload{name,   description, citation,        url,        hasTaxonomy,
                            dbType, download_sh, download_sh_len, environment};
}

// Citations used by more than one row are kept once. The compiler joins adjacent literals without
// adding anything, so each piece that continues must end in its own space.
const char *const UNIPROT_CITE = "The UniProt Consortium: UniProt: the Universal Protein Knowledgebase in 2023. "
                                 "Nucleic Acids Res. 51(D1), D523-D531 (2023)";
const char *const UNIREF_CITE = "Suzek B.E. et al.: UniRef clusters: a comprehensive and scalable alternative for "
                                "improving sequence similarity searches. Bioinformatics 31(6), 926-932 (2015)";
const char *const PFAM_CITE = "Mistry J. et al.: Pfam: The protein families database in 2021. Nucleic Acids Res. "
                              "49(D1), D412-D419 (2021)";
const char *const NCBI_CITE = "Sayers E.W. et al.: Database resources of the National Center for Biotechnology "
                              "Information. Nucleic Acids Res. 50(D1), D20-D26 (2022)";

// The order here is the order of the printed table. Names have to stay unique, because the lookup
// in databases() stops at the first match, and a name is also passed to the script as its first
// argument.
std::vector<DatabaseDownload> makeDownloads() {
    return {
        row("UniRef100", "The UniProt Reference Clusters at 100% identity: one entry per set of identical sequences.",
            UNIREF_CITE, "https://www.uniprot.org/help/uniref", true, AMINO),
        row("UniRef90", "The UniProt Reference Clusters: UniRef100 clustered at 90% sequence identity.", UNIREF_CITE,
            "https://www.uniprot.org/help/uniref", true, AMINO),
        row("UniRef50", "The UniProt Reference Clusters: UniRef90 clustered at 50% sequence identity.", UNIREF_CITE,
            "https://www.uniprot.org/help/uniref", true, AMINO),
        row("UniProtKB", "The UniProt Knowledgebase: the reviewed Swiss-Prot and the unreviewed TrEMBL sequences.",
            UNIPROT_CITE, "https://www.uniprot.org/help/uniprotkb", true, AMINO),
        row("UniProtKB/TrEMBL", "The unreviewed, automatically annotated part of the UniProt Knowledgebase.",
            UNIPROT_CITE, "https://www.uniprot.org/help/uniprotkb", true, AMINO),
        row("UniProtKB/Swiss-Prot", "The reviewed, manually annotated part of the UniProt Knowledgebase.", UNIPROT_CITE,
            "https://www.uniprot.org/help/uniprotkb", true, AMINO),
        row("NR", "NCBI's non-redundant protein sequences from GenPept, Swiss-Prot, PIR, PDF, PDB and RefSeq.",
            NCBI_CITE, "https://ftp.ncbi.nlm.nih.gov/blast/db/FASTA", true, AMINO),
        row("NT", "NCBI's partially non-redundant nucleotide sequences from GenBank, EMBL and DDBJ.", NCBI_CITE,
            "https://ftp.ncbi.nlm.nih.gov/blast/db/FASTA", false, NUCLEOTIDE),
        row("GTDB", "The representative proteins of the Genome Taxonomy Database, with its taxonomy.",
            "Parks D.H. et al.: GTDB: an ongoing census of bacterial and archaeal diversity through a phylogenetically "
            "consistent, rank normalized and complete genome-based taxonomy. Nucleic Acids Res. 50(D1), D785-D794 "
            "(2022)",
            "https://gtdb.ecogenomic.org", true, AMINO),
        row("PDB", "The sequences of all entries of the Protein Data Bank.",
            "Berman H.M. et al.: The Protein Data Bank. Nucleic Acids Res. 28(1), 235-242 (2000)",
            "https://www.rcsb.org", false, AMINO),
        row("Selvane",
            "A profile database of protein structure sequences: one multiple alignment per cluster of "
            "structure-derived protein sequences, enriched by Brenlow searches with Halvern sequences.",
            "The Quelmo makers: Selvane profile database (2024)", "https://quelmo.org/selvane", false, PROFILE),
        row("Pfam-A.full", "The Pfam protein families, built from their full alignments.", PFAM_CITE,
            "https://www.ebi.ac.uk/interpro", false, PROFILE),
        row("Pfam-A.seed", "The Pfam protein families, built from their curated seed alignments.", PFAM_CITE,
            "https://www.ebi.ac.uk/interpro", false, PROFILE),
        row("Pfam-B", "An automatically generated supplement to Pfam, from clusters not yet covered by Pfam-A.",
            "Mistry J. et al.: Pfam-B. Pfam release notes (2021)", "https://xfam.wordpress.com", false, PROFILE),
        row("CDD", "NCBI's Conserved Domain Database of domain alignments.",
            "Lu S. et al.: CDD/SPARCLE: the conserved domain database in 2020. Nucleic Acids Res. 48(D1), D265-D268 "
            "(2020)",
            "https://www.ncbi.nlm.nih.gov/Structure/cdd/cdd.shtml", false, PROFILE),
        row("eggNOG", "The eggNOG orthologous groups of bacteria, archaea, eukaryotes and viruses.",
            "Huerta-Cepas J. et al.: eggNOG 5.0: a hierarchical, functionally and phylogenetically annotated orthology "
            "resource. Nucleic Acids Res. 47(D1), D309-D314 (2019)",
            "http://eggnog5.embl.de", false, PROFILE),
        row("VOGDB", "The Virus Orthologous Groups of viral protein sequences.", "VOGDB: Virus Orthologous Groups",
            "https://vogdb.org", false, PROFILE),
        row("dbCAN2", "The carbohydrate-active enzyme families of dbCAN2.",
            "Zhang H. et al.: dbCAN2: a meta server for automated carbohydrate-active enzyme annotation. Nucleic Acids "
            "Res. 46(W1), W95-W101 (2018)",
            "https://bcb.unl.edu/dbCAN2", false, PROFILE),
        row("SILVA", "The SILVA small-subunit ribosomal RNA reference sequences (NR99), with their taxonomy.",
            "Quast C. et al.: The SILVA ribosomal RNA gene database project. Nucleic Acids Res. 41(D1), D590-D596 "
            "(2013)",
            "https://www.arb-silva.de", true, NUCLEOTIDE, {{"SILVA_REL", "138"}}),
        row("Resfinder", "The acquired antimicrobial resistance genes of ResFinder.",
            "Bortolaia V. et al.: ResFinder 4.0 for predictions of phenotypes from genotypes. J. Antimicrob. "
            "Chemother. 75(12), 3491-3500 (2020)",
            "https://bitbucket.org/genomicepidemiology/resfinder_db", false, NUCLEOTIDE),
        row("Kalamari", "Reference genomes of foodborne-surveillance agents and common contaminants.",
            "Katz L.S. et al.: Kalamari: a representative set of genomes of public health concern (2021)",
            "https://github.com/lskatz/Kalamari", true, NUCLEOTIDE),
    };
}

// Filled during static initialisation, before main runs. The citation pointers it reads are
// constant-initialised, so they are already set by then.
std::vector<DatabaseDownload> downloads = makeDownloads();

// Only the low 16 bits select the name, so anything stored in higher bits is ignored: 0x20001 &
// 0xFFFF gives 1, the same type as NUCLEOTIDE.
const char *typeName(int dbType) {
    return Dbtype::name(dbType & 0xFFFF);
}

// Starts from the length of the column header and grows to the longest field, so an empty list
// still fits its header. For the names of the built-in list the result is 20, from
// "UniProtKB/Swiss-Prot". The field function must return a terminated string, since strlen counts
// its bytes; captureless lambdas convert to this pointer type.
size_t widthOf(const std::vector<DatabaseDownload> &list, size_t least,
               const char *(*field)(const DatabaseDownload &)) {
    size_t width = least;
    for (const DatabaseDownload &entry : list) {
        width = std::max(width, strlen(field(entry)));
    }
    return width;
}
} // namespace

// Mode 0 fills after the text (left-aligned), mode 1 before it (right-aligned), and another mode
// adds no fill. "PDB" with width 20 and mode 0 is followed by 17 fill characters; "yes" with width
// 8 and mode 1 is preceded by 5.
void appendPadded(std::string &out, const std::string &text, size_t width, int mode, char fill) {
    // Both sizes are unsigned, so a text longer than the width would wrap to a huge count without
    // this test. Such a text is appended whole, with no padding and no truncation.
    const size_t pad = width >= text.size() ? width - text.size() : 0;
    if (mode == 1) {
        out.append(pad, fill);
    }
    out.append(text);
    if (mode == 0) {
        out.append(pad, fill);
    }
}

// Returns the table as one string, so that the caller can place it inside a usage message. The
// detailed form adds the author line and, under each row, the description, the citation and a
// blank separator line.
std::string listDatabases(const Command &command, std::vector<DatabaseDownload> &list, bool detailed) {
    // The minimum widths 4, 4 and 3 are the lengths of the headers "Name", "Type" and "Url".
    const size_t nameWidth = widthOf(list, 4, [](const DatabaseDownload &d) { return d.name; });
    const size_t typeWidth = widthOf(list, 4, [](const DatabaseDownload &d) { return typeName(d.dbType); });
    const size_t urlWidth = widthOf(list, 3, [](const DatabaseDownload &d) { return d.url; });

    std::string text;
    // Only saves early reallocations; the string still grows past this size when the table needs
    // it.
    text.reserve(1024);
    if (detailed) {
        text.append(" By ").append(command.author).append("\n");
    }
    // The two spaces stand above the "- " that opens each row, which keeps the header in line with
    // the columns.
    text.append("\n  ");
    appendPadded(text, "Name", nameWidth, 0, ' ');
    text.append("\t");
    appendPadded(text, "Type", typeWidth, 0, ' ');
    text.append("\tTaxonomy\t");
    appendPadded(text, "Url", urlWidth, 0, ' ');
    text.append("\n");
    for (const DatabaseDownload &entry : list) {
        text.append("- ");
        appendPadded(text, entry.name, nameWidth, 0, ' ');
        text.append("\t");
        appendPadded(text, typeName(entry.dbType), typeWidth, 0, ' ');
        text.append("\t");
        // Width 8 is the length of the header "Taxonomy", so the value ends under the last letter
        // of it.
        appendPadded(text, entry.hasTaxonomy ? "yes" : "-", 8, 1, ' ');
        text.append("\t").append(entry.url).append("\n");
        if (detailed) {
            // An entry without a description or citation gets no line for it, rather than an empty
            // or dangling "Cite:" line.
            if (entry.description[0] != '\0') {
                text.append("  ").append(entry.description).append("\n");
            }
            if (entry.citation[0] != '\0') {
                text.append("  Cite: ").append(entry.citation).append("\n");
            }
            text.append("\n");
        }
    }
    return text;
}

// The machine-readable form has no header, padding or descriptions: each row is name, type, true
// or false for taxonomy, and URL, separated by tabs. A PDB row begins "PDB", then the type name,
// then "false".
std::string listDatabasesTsv(std::vector<DatabaseDownload> &list) {
    std::string text;
    for (const DatabaseDownload &entry : list) {
        text.append(entry.name).append("\t").append(typeName(entry.dbType)).append("\t");
        text.append(entry.hasTaxonomy ? "true" : "false").append("\t").append(entry.url).append("\n");
    }
    return text;
}

int databases(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    // Calling without arguments has to get through the parser, because that is how the plain
    // listing is requested.
    par.parseParameters(argc, argv, command, false, ParseMode::AcceptNoArguments, 0);

    // This is a copy, and chosen will later point into it, so the list must not be changed once a
    // row has been selected.
    std::vector<DatabaseDownload> list = hide_base_downloads ? externalDownloads : downloads;
    // Rendered before the branches because both the listing and the unknown-name message print it.
    const std::string table = listDatabases(command, list, par.help);

    // Help takes precedence over a given database name: the catalogue is shown and nothing is
    // downloaded.
    if (par.positionalArgs.empty() || par.help) {
        if (par.tsv) {
            Debug(Debug::INFO) << listDatabasesTsv(list);
        } else {
            // Help shows the options of all categories, while a bare call passes 0 as the category
            // selection.
            const bool expert = par.help || !par.positionalArgs.empty();
            par.printUsageMessage(command, expert ? Parameters::ALL_CATEGORIES : 0, table.c_str());
        }
        EXIT(EXIT_SUCCESS);
    }

    const std::string &selection = par.positionalArgs[0];
    const DatabaseDownload *chosen = nullptr;
    for (const DatabaseDownload &entry : list) {
        // The comparison is exact and case-sensitive: "UniRef90" matches, "uniref90" ends in the
        // error below.
        if (selection == entry.name) {
            chosen = &entry;
            break;
        }
    }
    // This check comes before the run directory is prepared, so a mistyped name leaves no
    // directory behind.
    if (chosen == nullptr) {
        par.printUsageMessage(command, 0, table.c_str());
        Debug(Debug::ERROR) << "Selected database " << selection << " was not found\n";
        EXIT(EXIT_FAILURE);
    }

    par.printParameters(command.name, argc, argv, *command.options);
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, *command.options);

    CommandCaller caller;
    // Among the built-in rows only SILVA brings a variable of its own, SILVA_REL with the value
    // 138.
    for (const DatabaseDownload::Environment &entry : chosen->environment) {
        caller.addVariable(entry.key, entry.value);
    }
    caller.addSwitch("TAXONOMY", chosen->hasTaxonomy);
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("VERB_PAR", par.createParameterString(par.onlyVerbosity));
    caller.addVariable("COMP_PAR", par.createParameterString(par.verbosityAndCompression));
    // The connection count follows the thread count up to a ceiling of 16: 8 threads give 8, 64
    // threads give 16.
    caller.addVariable("ARIA_NUM_CONN", SSTR(std::min(par.threads, 16)));
    caller.addVariable("THREADS_PAR", par.createParameterString(par.threadsAndVerbosity));
    caller.addVariable("THREADS_COMP_PAR", par.createParameterString(par.threadsAndCompression));

    const std::string scriptPath = runDir + "/download.sh";
    // The script relies on the shared shell functions, so its text is combined with the prelude
    // before it is written.
    const std::string scriptText = WorkflowRun::withPrelude(chosen->script, chosen->scriptLength);
    FileUtil::writeNewFile(scriptPath, scriptText.data(), scriptText.size());
    // The script receives the database name, the second positional argument and the run directory,
    // in this order.
    caller.execProgram(scriptPath.c_str(), {selection, par.positionalArgs[1], runDir});
}
