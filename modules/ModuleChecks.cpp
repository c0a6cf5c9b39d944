/*
 * Helpers that let database modules stop on a bad output name, read keys from text and look up an
 * entry's partner. The key parsers work on a field already cut out, for instance by firstField,
 * and differ in strictness: leadingKey stops at the first non-digit, wholeKey refuses it.
 */
#include "ModuleChecks.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "Util.h"


namespace ModuleChecks {

void refuseOutputOverInputs(const std::string &output, const std::vector<std::string> &inputs) {
    const std::string clash = Parameters::outputClash(output, inputs);
    if (!clash.empty()) {
        Debug(Debug::ERROR) << clash;
        EXIT(EXIT_FAILURE);
    }
}

std::string firstField(const char *line) {
    size_t n = 0;
    while (!Util::isFieldEnd(line[n])) {
        n++;
    }
    return std::string(line, n);
}

bool leadingKey(const std::string &field, unsigned int &key) {
    unsigned long long value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<unsigned int>(c - '0');
        // Testing after each digit keeps the sum far below the 64-bit limit, however long the
        // field is. On failure key keeps the caller's value.
        if (value > UINT32_MAX) {
            return false;
        }
    }
    key = static_cast<unsigned int>(value);
    return true;
}

bool wholeKey(const std::string &field, unsigned int &key) {
    // Without this test an empty field would pass the loop and come out as key 0.
    if (field.empty()) {
        return false;
    }
    unsigned long long value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned int>(c - '0');
        if (value > UINT32_MAX) {
            return false;
        }
    }
    key = static_cast<unsigned int>(value);
    return true;
}

size_t partnerId(DBReader<unsigned int> &other, unsigned int key, const std::string &driver) {
    const size_t id = other.getId(key);
    // UINT_MAX is the id that stands for a missing key; it is still returned after the message.
    if (id == UINT_MAX) {
        Debug(Debug::ERROR) << other.getDataFileName() << " does not match " << driver << ": key " << key << " of "
                            << driver << " has no entry in " << other.getDataFileName()
                            << ". Use the database and its header database as one step wrote them\n";
    }
    return id;
}

} // namespace ModuleChecks
