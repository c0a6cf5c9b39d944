// convertprofiledb: converts a database of HHM profile texts (an ffindex
// pair NAME.ffdata/NAME.ffindex, or a database of this system) into a profile
// database with a header database. Every match state becomes one 25-byte
// profile position record, the layout all profile readers use, so the output
// can go straight into profile searches. Keys are the input ordinals.
#include "io/HhmProfile.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "SubstitutionMatrix.h"

#include <string>

#ifdef _OPENMP
#include <omp.h>
#endif

// Converts profile texts in parallel, writing the records and the header of each entry to two
// databases under the same key. Each thread takes one entry at a time, has HhmProfile::convert
// fill its private strings, and hands them to both writers under its own thread number. The first
// entry that fails to convert ends the whole run.
int convertprofiledb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    const std::string &input = par.db1.path;
    std::string data = input;
    std::string index = input + ".index";
    // Both files of the pair must exist to be chosen. With only NAME.ffdata present, the reader
    // still opens NAME and NAME.index.
    if (FileUtil::fileExists((input + ".ffdata").c_str()) && FileUtil::fileExists((input + ".ffindex").c_str())) {
        data = input + ".ffdata";
        index = input + ".ffindex";
    }
    DBReader<std::string> reader(data.c_str(), index.c_str(), par.threads, DBReader<std::string>::LoadData);
    reader.open(DBReader<std::string>::OrderNatural);

    const size_t mode = par.compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain;
    DBWriter profiles(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads, mode, Dbtype::Profile);
    profiles.open();
    DBWriter headers(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), par.threads, mode, Dbtype::Generic);
    headers.open();
    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);

    // The longest text sets the reservation for the record buffer: at 25 bytes a record, a longest
    // entry of 4000 bytes reserves 100000 bytes per thread.
    size_t maxLength = 0;
    for (size_t i = 0; i < reader.getSize(); i++) {
        maxLength = std::max(maxLength, reader.getEntryLen(i));
    }
    const long entries = static_cast<long>(reader.getSize());
#pragma omp parallel num_threads(par.threads)
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        // Declared inside the parallel region, so every thread owns its strings and reuses their
        // memory across entries.
        std::string records;
        records.reserve(HhmProfile::RECORD_SIZE * maxLength);
        std::string master;
        master.reserve(par.maxSeqLen + 1);
        std::string header;
        header.reserve(3000);
#pragma omp for schedule(dynamic, 1)
        for (long i = 0; i < entries; i++) {
            const size_t length = reader.getEntryLen(i);
            const char *text = reader.getData(i, static_cast<int>(thread));
            // The entry length counts one closing byte that is not profile text, so 1201 becomes
            // 1200. An empty entry is passed as 0, since subtracting from an unsigned zero would
            // wrap to a huge length.
            HhmProfile::Result res =
                HhmProfile::convert(text, length == 0 ? 0 : length - 1, matrix, master, header, records);
            if (!res.ok) {
                // The case is picked by the exact error text, so rewording it in
                // HhmProfile::convert would send score errors to the general message below.
                if (res.error == "score too large") {
                    Debug(Debug::ERROR) << "PSSM score of 0 is too large at id: " << i
                                        << ".hhm, pos: " << res.badScoreOffset << ", score:" << res.badScoreValue
                                        << "\n";
                } else {
                    Debug(Debug::ERROR) << "Entry " << i << " (" << reader.getDbKey(i)
                                        << ") is not a valid HHM profile: " << res.error << "\n";
                }
                // A return may not jump out of an OpenMP region, so failure ends the process here.
                EXIT(EXIT_FAILURE);
            }
            // The key follows the input position, not the thread or finishing order: entry 7 gets
            // key 7 in both databases, which ties a profile to its header.
            const unsigned int key = static_cast<unsigned int>(i);
            profiles.writeData(records.data(), records.size(), key, thread);
            headers.writeData(header.data(), header.size(), key, thread);
        }
    }
    headers.close(true, true);
    profiles.close(true, true);
    reader.close();
    return EXIT_SUCCESS;
}
