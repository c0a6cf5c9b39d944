// Database index lines: any index text over a fixed data file either opens
// (and then every entry lies inside the data, every sequence fits its entry
// or is refused) or is refused with an error; never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DBReader.h"
#include "FuzzSupport.h"

namespace {
std::string dataPath;
std::string indexPath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    dataPath = FuzzSupport::scratchDir() + "/db";
    indexPath = dataPath + ".index";
    std::string data;
    for (int i = 0; i < 64; ++i) {
        data += "MKVLAAGIV\n";
        data.push_back('\0');
    }
    FuzzSupport::writeFile(dataPath, data.data(), data.size());
    const unsigned char aminoAcid[4] = {0, 0, 0, 0};
    FuzzSupport::writeFile(dataPath + ".dbtype", aminoAcid, sizeof(aminoAcid));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzSupport::writeFile(indexPath, data, size);
    for (int mode : {DBReader<unsigned int>::OrderNatural, DBReader<unsigned int>::OrderByOffset}) {
        try {
            DBReader<unsigned int> reader(dataPath.c_str(), indexPath.c_str(), 1, DBReader<unsigned int>::LoadData);
            reader.open(mode);
            for (size_t id = 0; id < reader.getSize(); ++id) {
                size_t length = 0;
                const char *sequence = reader.getCheckedSequence(id, 0, length);
                volatile char last = length > 0 ? sequence[length - 1] : 0;
                (void)last;
                (void)reader.getId(reader.getDbKey(id));
            }
            reader.close();
        } catch (const QuelmoExit &) {
        }
    }
    return 0;
}
