// Progress lines in their four forms (terminal or not, total known or not),
// the item count and remaining-time texts, and the two timer formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "Debug.h"
#include "Timer.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {
size_t countOf(const std::string &text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t countOf(const std::string &text, const std::string &piece) {
    size_t n = 0;
    for (size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + 1)) {
        n++;
    }
    return n;
}

// The debug level is shared by the process. The tests need INFO for any output, and the level
// found before is restored afterwards.
class ProgressTest : public testing::Test {
  protected:
    void SetUp() override {
        saved = Debug::debugLevel;
        Debug::setDebugLevel(Debug::INFO);
    }
    void TearDown() override { Debug::setDebugLevel(saved); }
    int saved = 3;
};

// Hours and minutes are optional, because the short timer format leaves out leading units that are
// zero.
const char *timePart = "([0-9]+h )?([0-9]+m )?[0-9]+s [0-9]+ms";
} // namespace

TEST(ProgressText, itemCounts) {
    struct Row {
        uint64_t entries;
        const char *expected;
    };
    const Row rows[] = {
        {1, "1"},           {999, "999"},          {1000, "1.00K"},          {999999, "1000.00K"},
        {1000000, "1.00M"}, {1000000000, "1.00B"}, {5000000000ull, "5.00B"}, {1234567, "1.23M"},
    };
    for (const Row &row : rows) {
        // The function takes an index counted from 0 and prints the number of items, hence the
        // minus one. The unit is chosen before rounding, so 999999 gives 1000.00K and not 1.00M.
        EXPECT_EQ(Debug::Progress::buildItemString(row.entries - 1), row.expected) << row.entries;
    }
}

TEST(ProgressText, remainingTime) {
    // Zero units are dropped only at the front: 3600 keeps "0m 0s", while 60 has no hours. The
    // trailing blanks cover the rest of a longer text when the line is redrawn.
    EXPECT_EQ(Debug::Progress::formatEta(3600), "eta 1h 0m 0s       ");
    EXPECT_EQ(Debug::Progress::formatEta(3725), "eta 1h 2m 5s       ");
    EXPECT_EQ(Debug::Progress::formatEta(60), "eta 1m 0s       ");
    EXPECT_EQ(Debug::Progress::formatEta(59), "eta 59s       ");
    EXPECT_EQ(Debug::Progress::formatEta(0), "eta 0s       ");
}

TEST(Timer, formats) {
    EXPECT_EQ(Timer::formatLap(Timer::elapsed(0, 500000)), "0h 0m 0s 500ms");
    EXPECT_EQ(Timer::formatLap(Timer::elapsed(2, 500000)), "0h 0m 2s 500ms");
    // The microseconds of the clock may be below those of the start.
    EXPECT_EQ(Timer::formatLap(Timer::elapsed(3, -500000)), "0h 0m 2s 500ms");
    // 7384 is 2 * 3600 + 3 * 60 + 4.
    EXPECT_EQ(Timer::formatLap(Timer::elapsed(7384, 0)), "2h 3m 4s 0ms");
    EXPECT_EQ(Timer::formatLapProgress(Timer::elapsed(2, 500000)), "2s 500ms");
    EXPECT_EQ(Timer::formatLapProgress(Timer::elapsed(65, 0)), "1m 5s 0ms");
    EXPECT_EQ(Timer::formatLapProgress(Timer::elapsed(3725, 250000)), "1h 2m 5s 250ms");
    EXPECT_EQ(Timer::formatLapProgress(Timer::elapsed(3612, 250000)), "1h 0m 12s 250ms");
}

TEST(Timer, lapOfAFreshTimerIsShort) {
    Timer timer;
    EXPECT_TRUE(std::regex_match(timer.lap(), std::regex("0h 0m 0s [0-9]+ms")));
    timer.reset();
    // A wide limit, so a slow machine does not fail the test.
    EXPECT_LT(timer.elapsedSeconds(), 5.0);
}

TEST_F(ProgressTest, barWithoutTerminalSingleEntry) {
    // With a single entry there is no range between the first and the last index, so one call has
    // to draw the whole bar.
    Debug::Progress progress(1);
    progress.interactive = false;
    CaptureStdout();
    progress.updateProgress();
    const std::string out = GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("\\[={65}\\] 1 " + std::string(timePart) + "\n"))) << out;
}

TEST_F(ProgressTest, barWithoutTerminalInAnyOrderHas65Cells) {
    const size_t total = 1000;
    std::vector<size_t> order(total);
    std::iota(order.begin(), order.end(), 0);
    // The fixed seed gives the same order in each run, so a failure can be repeated.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));

    Debug::Progress progress(total);
    progress.interactive = false;
    CaptureStdout();
    for (size_t id : order) {
        // The index is passed in, so the last one may arrive early. The bar must still get each
        // cell once and end with one newline.
        progress.updateProgress(id);
    }
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(countOf(out, '['), 1u);
    EXPECT_EQ(countOf(out, '='), 65u);
    EXPECT_EQ(countOf(out, "] 1.00K "), 1u);
    EXPECT_EQ(countOf(out, '\n'), 1u);
}

TEST_F(ProgressTest, barWithoutTerminalInOrder) {
    Debug::Progress progress(1000);
    progress.interactive = false;
    CaptureStdout();
    for (int i = 0; i < 1000; i++) {
        // Without an argument the object counts by itself, and currentPos has to equal the number
        // of calls.
        progress.updateProgress();
    }
    const std::string out = GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("\\[={65}\\] 1.00K " + std::string(timePart) + "\n"))) << out;
    EXPECT_EQ(progress.currentPos.load(), 1000u);
}

TEST_F(ProgressTest, barFromManyThreadsHas65Cells) {
    // Eight threads share one object, and chunks of 7 mix their calls. A lost or doubled update
    // would show as a wrong number of cells or a second line end. Without OpenMP the loop runs in
    // one thread and the expectations stay the same.
    const int total = 20000;
    Debug::Progress progress(total);
    progress.interactive = false;
    CaptureStdout();
#pragma omp parallel for schedule(dynamic, 7) num_threads(8)
    for (int i = 0; i < total; i++) {
        progress.updateProgress();
    }
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(countOf(out, '['), 1u);
    EXPECT_EQ(countOf(out, '='), 65u);
    EXPECT_EQ(countOf(out, "] 20.00K "), 1u);
}

TEST_F(ProgressTest, countWithoutTerminalOrTotal) {
    Debug::Progress progress;
    progress.interactive = false;
    CaptureStdout();
    for (int i = 0; i < 2500000; i++) {
        progress.updateProgress();
    }
    const std::string out = GetCapturedStdout();
    // 249 multiples of 10000 in 1..2499999, two of them whole millions.
    EXPECT_EQ(out.substr(0, 1), "[");
    // One mark per 10000, with the text taking the place of the mark at each whole million: 249 -
    // 2 = 247.
    EXPECT_EQ(countOf(out, '='), 247u);
    EXPECT_EQ(countOf(out, "\t1 Mio. sequences processed\n"), 1u);
    EXPECT_EQ(countOf(out, "\t2 Mio. sequences processed\n"), 1u);
    // The exact size rules out any other output, such as a newline at the end.
    EXPECT_EQ(out.size(), 1u + 247u + 2 * std::string("\t1 Mio. sequences processed\n").size());
    // The bracket is at 0 and the marks for 10000 to 990000 fill positions 1 to 99, so the text
    // follows the mark at 99.
    EXPECT_EQ(out.find("=\t1 Mio"), 99u);
}

TEST_F(ProgressTest, terminalSingleEntry) {
    Debug::Progress progress(1);
    progress.interactive = true;
    CaptureStdout();
    progress.updateProgress();
    // One entry gives no pace to estimate from, so the remaining time is shown as a dash.
    EXPECT_EQ(GetCapturedStdout(), "[" + std::string(65, '=') + "] 100.00% 1 eta -\n");
}

TEST_F(ProgressTest, terminalRedrawsInSteps) {
    Debug::Progress progress(1000);
    progress.interactive = true;
    CaptureStdout();
    // The first update is drawn at once. Later ones are drawn only after an advance of at least
    // 0.01, and 5/999 is too little.
    progress.updateProgress(0);
    progress.updateProgress(5);
    progress.updateProgress(9); // 9/999 is not 0.01 beyond the last line
    const std::string early = GetCapturedStdout();
    EXPECT_EQ(early, "[>" + std::string(64, ' ') + "] 0.00% 1 eta -\r");

    // Fetching the output ends a capture, so each step starts a new one and sees only its own
    // text.
    CaptureStdout();
    progress.updateProgress(10); // 10/999 is
    const std::string next = GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(next, std::regex("\\[>" + std::string(64, ' ') + "\\] 1\\.00% 11 eta [0-9hms ]+\r")))
        << next;

    CaptureStdout();
    // The last index closes the line with a newline instead of a carriage return and shows the
    // elapsed time.
    progress.updateProgress(999);
    const std::string last = GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(last, std::regex("\\[={65}\\] 100\\.00% 1\\.00K " + std::string(timePart) + "\n")))
        << last;
}

TEST_F(ProgressTest, terminalFullRunDrawsAboutAHundredLines) {
    Debug::Progress progress(100000);
    progress.interactive = true;
    CaptureStdout();
    for (int i = 0; i < 100000; i++) {
        progress.updateProgress();
    }
    const std::string out = GetCapturedStdout();
    const size_t lines = countOf(out, '\r') + countOf(out, '\n');
    // Steps of 0.01 give about 100 lines plus the last one. The range leaves room for rounding in
    // the comparison.
    EXPECT_GE(lines, 95u);
    EXPECT_LE(lines, 102u);
    EXPECT_EQ(countOf(out, '\n'), 1u);
}

TEST_F(ProgressTest, terminalWithoutTotalCountsEvery101) {
    Debug::Progress progress;
    progress.interactive = true;
    CaptureStdout();
    // Lines are drawn at the indexes 101 and 202, shown as 102 and 203 items. The next would be
    // 303, beyond the 250 calls.
    for (int i = 0; i < 250; i++) {
        progress.updateProgress();
    }
    const std::string out = GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(
        out, std::regex("\\[102\\] " + std::string(timePart) + "\r\\[203\\] " + std::string(timePart) + "\r")))
        << out;
}

TEST_F(ProgressTest, silentBelowInformationLevelButStillCounts) {
    // Set before the object is made. The level silences the output, but currentPos must still
    // reach 10.
    Debug::setDebugLevel(Debug::WARNING);
    Debug::Progress progress(10);
    progress.interactive = true;
    CaptureStdout();
    for (int i = 0; i < 10; i++) {
        progress.updateProgress();
    }
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(progress.currentPos.load(), 10u);
}
