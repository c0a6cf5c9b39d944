// Device-resident databases: the working set's own copy (GpuDatabaseAllocation,
// three owned device buffers) and a view over device memory another process
// exported (GpuDatabaseAllocationView), both behind one interface.
// allocations_all holds the allocations the facade has exported.
#pragma once

#include "hpc_helpers/simple_allocation.cuh"

#include <cstddef>
#include <memory>
#include <vector>

// Owned through shared pointers made for the concrete type, hence no virtual
// destructor.
class GpuDatabaseAllocationBase {
  public:
    virtual const char *getCharData() const = 0;
    virtual const int *getLengthData() const = 0;
    virtual const size_t *getOffsetData() const = 0;
    virtual char *getCharData() = 0;
    virtual int *getLengthData() = 0;
    virtual size_t *getOffsetData() = 0;
    virtual size_t getNumChars() const = 0;
    virtual size_t getNumSubjects() const = 0;

  protected:
    ~GpuDatabaseAllocationBase() = default;
};

class GpuDatabaseAllocation final : public GpuDatabaseAllocationBase {
  public:
    GpuDatabaseAllocation() = default;
    GpuDatabaseAllocation(size_t numChars, size_t numSubjects) {
        d_fulldb_chardata.resize(numChars);
        d_fulldb_lengthdata.resize(numSubjects);
        d_fulldb_offsetdata.resize(numSubjects + 1);
    }
    ~GpuDatabaseAllocation() = default;

    const char *getCharData() const override { return d_fulldb_chardata.data; }
    const int *getLengthData() const override { return d_fulldb_lengthdata.data; }
    const size_t *getOffsetData() const override { return d_fulldb_offsetdata.data; }
    char *getCharData() override { return d_fulldb_chardata.data; }
    int *getLengthData() override { return d_fulldb_lengthdata.data; }
    size_t *getOffsetData() override { return d_fulldb_offsetdata.data; }
    size_t getNumChars() const override { return d_fulldb_chardata.size; }
    size_t getNumSubjects() const override { return d_fulldb_lengthdata.size; }

    helpers::SimpleAllocation<helpers::DataLocation::Device, char> d_fulldb_chardata;
    helpers::SimpleAllocation<helpers::DataLocation::Device, int> d_fulldb_lengthdata;
    helpers::SimpleAllocation<helpers::DataLocation::Device, size_t> d_fulldb_offsetdata;
};

class GpuDatabaseAllocationView final : public GpuDatabaseAllocationBase {
  public:
    GpuDatabaseAllocationView() = default;
    GpuDatabaseAllocationView(char *chars, int *lengths, size_t *offsets, size_t numChars, size_t numSubjects)
        : chars(chars), lengths(lengths), offsets(offsets), numChars(numChars), numSubjects(numSubjects) {}
    ~GpuDatabaseAllocationView() = default;

    const char *getCharData() const override { return chars; }
    const int *getLengthData() const override { return lengths; }
    const size_t *getOffsetData() const override { return offsets; }
    char *getCharData() override { return chars; }
    int *getLengthData() override { return lengths; }
    size_t *getOffsetData() override { return offsets; }
    size_t getNumChars() const override { return numChars; }
    size_t getNumSubjects() const override { return numSubjects; }

    char *chars = nullptr;
    int *lengths = nullptr;
    size_t *offsets = nullptr;
    size_t numChars = 0;
    size_t numSubjects = 0;
};

extern std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> allocations_all;
