// Drawing of the progress line. The decision whether to draw is inline in
// Debug.h (one atomic add and a few comparisons per entry); this file builds
// and writes the lines once a redraw is due. Four forms:
//   terminal, total known:   "[=====>   ] 42.00% 1.20K eta 3s       \r"
//   terminal, no total:      "[1201] 2s 500ms\r" every 101 entries
//   no terminal, total:      "[" then 65 "=" pieces, then "] count time\n"
//   no terminal, no total:   "=" per 10000 entries, a line per million
#include "Debug.h"

#include <cstdio>

namespace {
const int BAR_CELLS = 65;
}

Debug::Progress::Progress(size_t totalEntries)
    : currentPos(0), prevPrintedId(0), totalEntries(totalEntries), interactive(Debug::processTty()) {}

Debug::Progress::Progress()
    : currentPos(0), prevPrintedId(0), totalEntries(NO_TOTAL), interactive(Debug::processTty()) {}

std::string Debug::Progress::buildItemString(size_t id) {
    const uint64_t n = static_cast<uint64_t>(id) + 1;
    char text[64];
    // The quotient is a single-precision division, printed rounded to two
    // decimals, so 999999 entries read 1000.00K.
    if (n > 999999999) {
        snprintf(text, sizeof(text), "%.2fB", static_cast<double>(static_cast<float>(n) / 1000000000.0f));
    } else if (n > 999999) {
        snprintf(text, sizeof(text), "%.2fM", static_cast<double>(static_cast<float>(n) / 1000000.0f));
    } else if (n > 999) {
        snprintf(text, sizeof(text), "%.2fK", static_cast<double>(static_cast<float>(n) / 1000.0f));
    } else {
        snprintf(text, sizeof(text), "%d", static_cast<int>(n));
    }
    return std::string(text);
}

std::string Debug::Progress::formatEta(int64_t e) {
    std::string text = "eta ";
    if (e > 3599) {
        text += SSTR(static_cast<long long>(e / 3600)) + "h ";
    }
    if (e > 59) {
        text += SSTR(static_cast<long long>((e % 3600) / 60)) + "m ";
    }
    text += SSTR(static_cast<long long>(e % 60)) + "s       ";
    return text;
}

void Debug::Progress::drawInteractiveBar(size_t pos) {
    const size_t total = totalEntries;
    const float f = (total == 1) ? 1.0f : static_cast<float>(pos) / static_cast<float>(total - 1);
    const int filled = static_cast<int>(f * BAR_CELLS);

    std::string line;
    line.reserve(128);
    line.push_back('[');
    for (int j = 0; j < BAR_CELLS; j++) {
        line.push_back(j < filled ? '=' : (j == filled ? '>' : ' '));
    }
    line.append("] ");
    char percent[32];
    snprintf(percent, sizeof(percent), "%.2f", static_cast<double>(f * 100.0f));
    line.append(percent);
    line.append("% ");
    line.append(buildItemString(pos));
    line.push_back(' ');
    if (pos == 0) {
        line.append("eta -");
    } else if (pos == total - 1) {
        line.append(timer.lapProgress());
    } else {
        const double elapsed = timer.elapsedSeconds();
        const int64_t eta = static_cast<int64_t>(elapsed / static_cast<double>(f) - elapsed);
        line.append(formatEta(eta));
    }
    line.push_back(pos == total - 1 ? '\n' : '\r');
    Debug(Debug::INFO) << line;
    fflush(stdout);
    prevPrintedId.store(pos, std::memory_order_relaxed);
}

void Debug::Progress::drawInteractiveCount(size_t pos) {
    Debug(Debug::INFO) << "[" << SSTR(static_cast<unsigned long long>(pos) + 1) << "] " << timer.lapProgress() << "\r";
    fflush(stdout);
    prevPrintedId.store(pos, std::memory_order_relaxed);
}

void Debug::Progress::writeBarPieces(size_t pos) {
    const size_t total = totalEntries;
    // Each position writes only the cells it completes, so the bar gets
    // exactly 65 cells whatever order the threads take positions in. What one
    // position writes goes out in one piece: cells of other threads cannot
    // land inside the closing "] count time".
    std::string piece;
    if (pos == 0) {
        piece.push_back('[');
    }
    int from = 0;
    int to = 0;
    if (total == 1) {
        to = BAR_CELLS;
    } else if (pos > 0) {
        from = barCell(pos - 1);
        to = barCell(pos);
    }
    piece.append((size_t)(to > from ? to - from : 0), '=');
    if (pos == total - 1) {
        piece.append("] ");
        piece.append(buildItemString(pos));
        piece.push_back(' ');
        piece.append(timer.lapProgress());
        piece.push_back('\n');
    }
    if (!piece.empty()) {
        Debug(Debug::INFO) << piece;
        fflush(stdout);
    }
}

void Debug::Progress::writeCountPiece(size_t pos) {
    if (pos == 0) {
        Debug(Debug::INFO) << "[";
    } else if (pos % 1000000 == 0) {
        Debug(Debug::INFO) << "\t" << SSTR(static_cast<unsigned long long>(pos / 1000000))
                           << " Mio. sequences processed\n";
        fflush(stdout);
    } else {
        Debug(Debug::INFO) << "=";
        fflush(stdout);
    }
}
