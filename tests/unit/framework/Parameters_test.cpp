// The option registry: the 215 descriptors, their types, patterns and ids,
// defaults including those taken from the environment, the embedded matrices,
// the citations and the description override.
#include <cstdlib>
#include <map>
#include <set>
#include <unistd.h>

#include "RegistryFixture.h"
#include "Util.h"

namespace {
// Searches the catalogue in order and returns null for an unknown name. The callers below use the
// result directly, so they must pass catalogued names.
const QuelmoParameter *optionNamed(const Parameters &par, const std::string &name) {
    for (const QuelmoParameter *option : par.allOptions()) {
        if (name == option->name) {
            return option;
        }
    }
    return nullptr;
}

TEST_F(RegistryTest, CatalogueHasEveryOptionOnceInIdOrder) {
    const std::vector<QuelmoParameter *> &all = par->allOptions();
    // Stops the test on a wrong count; the later checks assume the full catalogue.
    ASSERT_EQ(all.size(), 215u);
    std::set<std::string> names;
    int withPattern = 0;
    std::map<std::string, int> types;
    for (size_t i = 0; i < all.size(); ++i) {
        // The id of an option is its position in the list, so inserting one in the middle shifts
        // the ids of all that follow.
        EXPECT_EQ(all[i]->uniqid, static_cast<int>(i));
        // The second member of the insert result is false for a name already in the set, which
        // exposes duplicates.
        EXPECT_TRUE(names.insert(all[i]->name).second) << all[i]->name;
        // An empty pattern means the option has none; the comparison adds 0 or 1.
        withPattern += all[i]->regex[0] != '\0';
        types[all[i]->type->name()]++;
        EXPECT_FALSE(all[i]->wasSet);
    }
    EXPECT_EQ(withPattern, 147);
    // The ten type counts from here on add up to 213 of the 215 options; the other two have types
    // not counted here. Adding an option means updating the total and its type's count.
    EXPECT_EQ(types[typeid(int).name()], 106);
    EXPECT_EQ(types[typeid(bool).name()], 41);
    EXPECT_EQ(types[typeid(std::string).name()], 31);
    EXPECT_EQ(types[typeid(float).name()], 20);
    EXPECT_EQ(types[typeid(double).name()], 4);
    EXPECT_EQ(types[typeid(size_t).name()], 2);
    EXPECT_EQ(types[typeid(ByteParser).name()], 2);
    EXPECT_EQ(types[typeid(MultiParam<NuclAA<int>>).name()], 3);
    EXPECT_EQ(types[typeid(MultiParam<NuclAA<std::string>>).name()], 2);
    EXPECT_EQ(types[typeid(MultiParam<PseudoCounts>).name()], 2);
    EXPECT_EQ(optionNamed(*par, "--mpi-runner")->uniqid, 106);
    EXPECT_EQ(optionNamed(*par, "-s")->uniqid, 0);
    EXPECT_EQ(optionNamed(*par, "--help")->uniqid, 214);
    for (const char *hidden : {"-h", "--help", "--index-dbsuffix"}) {
        EXPECT_EQ(optionNamed(*par, hidden)->category, Parameters::CAT_HIDDEN) << hidden;
    }
}

TEST_F(RegistryTest, DefaultsAsCatalogued) {
    EXPECT_FLOAT_EQ(par->sensitivity, 4.0f);
    EXPECT_EQ(par->maxSeqLen, 65535u);
    EXPECT_EQ(par->maxSeqs, 300u);
    EXPECT_EQ(par->alphSize.values.first, 21);
    EXPECT_EQ(par->alphSize.values.second, 5);
    EXPECT_EQ(par->gapOpen.values.first, 11);
    EXPECT_EQ(par->gapExtend.values.second, 2);
    // The default is the largest int. The command-line tests show the same number being refused as
    // a part of --gap-open.
    EXPECT_EQ(par->kScore.values.first, INT_MAX);
    EXPECT_FLOAT_EQ(par->pca.values.first, 1.1f);
    EXPECT_FLOAT_EQ(par->pcb.values.second, 5.8f);
    EXPECT_FLOAT_EQ(par->kmerPerSeqScale.values.second, 0.2f);
    EXPECT_DOUBLE_EQ(par->evalThr, 0.001);
    EXPECT_FLOAT_EQ(par->realignScoreBias, -0.2f);
    // Right after the defaults are set the field holds just the file name; the matrix text is
    // added later by initMatrices.
    EXPECT_EQ(par->subMat.values.first, "blosum62.out");
    EXPECT_EQ(par->seedSubMat.values.first, "VTML80.out");
    EXPECT_EQ(par->qid, "0.0");
    EXPECT_EQ(par->formatOutput, "query,target,fident,alnlen,mismatch,gapopen,qstart,qend,tstart,tend,evalue,bits");
    EXPECT_EQ(par->blacklist, "12908:unclassified sequences,28384:other sequences");
    EXPECT_EQ(par->columnToTake, -1);
    EXPECT_TRUE(par->shuffle);
    EXPECT_TRUE(par->diagScore);
    EXPECT_EQ(par->verbosity, 3);
    EXPECT_EQ(par->splitMemoryLimit, 0u);
    EXPECT_EQ(par->passThroughArgs, nullptr);
}

TEST_F(RegistryTest, EnvironmentSetsThreadRunnerAndGpuDefaults) {
    struct Case {
        const char *threads;
        int expected;
    };
    // A value without a leading number falls back to the processor count.
    const int processors = Util::onlineProcessorCount();
    // Leading digits are enough, so "12abc" gives 12, while "x12" has none and zero is not a
    // usable count; both fall back to the processor count.
    const Case cases[] = {{"12abc", 12}, {"x12", processors}, {"0", processors}, {"3", 3}};
    for (const Case &c : cases) {
        setenv("QUELMO_NUM_THREADS", c.threads, 1);
        // The environment is read again on each call of setDefaults, so a changed variable has no
        // effect before it.
        par->setDefaults();
        EXPECT_EQ(par->threads, c.expected) << c.threads;
    }
    unsetenv("QUELMO_NUM_THREADS");
    par->setDefaults();
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // On a single-processor machine, or when the count is unavailable, this check is skipped.
    if (online > 1) {
        EXPECT_EQ(par->threads, online);
    }

    setenv("RUNNER", "mpirun -np 4", 1);
    // The presence of the variable counts, not its content: even an empty value turns the GPU
    // default to 1, and the server default stays 0.
    setenv("QUELMO_FORCE_GPU", "", 1);
    par->setDefaults();
    EXPECT_EQ(par->mpiRunner, "mpirun -np 4");
    EXPECT_EQ(par->gpu, 1);
    EXPECT_EQ(par->gpuServer, 0);
    unsetenv("RUNNER");
    unsetenv("QUELMO_FORCE_GPU");
    // Resets the defaults once the variables are gone, which also proves that the earlier values
    // do not stick.
    par->setDefaults();
    EXPECT_EQ(par->mpiRunner, "");
    EXPECT_EQ(par->gpu, 0);
}

TEST_F(RegistryTest, HelpOptionsShareOneValue) {
    // Both descriptors point at the same bool, so setting either option is seen through the single
    // help field.
    EXPECT_EQ(par->PARAM_H.value, par->PARAM_HELP.value);
    *static_cast<bool *>(par->PARAM_HELP.value) = true;
    EXPECT_TRUE(par->help);
}

TEST_F(RegistryTest, MatricesAndCitations) {
    // The size is asserted before the elements are accessed by index.
    ASSERT_EQ(par->substitutionMatrices.size(), 5u);
    EXPECT_EQ(par->substitutionMatrices[0].name, "nucleotide.out");
    EXPECT_EQ(par->substitutionMatrices[0].length, 396);
    EXPECT_EQ(par->substitutionMatrices[1].length, 4006);
    EXPECT_EQ(par->substitutionMatrices[4].name, "PAM30.out");
    ASSERT_EQ(par->citations.size(), 8u);
    // The first and last entries in iteration order carry the keys 1 and 128.
    EXPECT_EQ(par->citations.begin()->first, 1u);
    EXPECT_EQ(par->citations.rbegin()->first, 128u);
}

TEST_F(RegistryTest, OverrideChangesOnlyWhatIsGiven) {
    QuelmoParameter &split = par->PARAM_SPLIT;
    // The old pointers are kept because EXPECT_EQ on them compares addresses: an omitted argument
    // must leave the very same pointer, not an equal copy.
    const char *description = split.description;
    const char *regex = split.regex;
    const unsigned int category = split.category;
    // Null and zero mean "keep": this call must change nothing, and the next one only the
    // category.
    par->overrideParameterDescription(split, nullptr, nullptr, 0);
    EXPECT_EQ(split.description, description);
    EXPECT_EQ(split.regex, regex);
    EXPECT_EQ(split.category, category);
    par->overrideParameterDescription(split, nullptr, nullptr, Parameters::CAT_COMMON);
    EXPECT_EQ(split.description, description);
    EXPECT_EQ(split.category, Parameters::CAT_COMMON);
    par->overrideParameterDescription(split, "Split input into N equally distributed chunks");
    EXPECT_STREQ(split.description, "Split input into N equally distributed chunks");
    // Puts back by hand the two fields this test changed, so that they do not stay altered in the
    // descriptor; the pattern was never replaced.
    split.category = category;
    split.description = description;
}
} // namespace
