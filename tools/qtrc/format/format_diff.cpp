// Line differences between a text and its formatted form: the edits an
// editor applies (only the lines that changed) and the unified diff
// `qtrc fmt --diff` prints. A longest common subsequence of the lines
// between the common head and tail; where that middle is too large for
// it, the middle is one change.
#include <algorithm>
#include <string>
#include <vector>

#include "format.h"

namespace {

struct TextLine {
    uint32_t begin, end;  // with its line end
};

std::vector<TextLine> LinesOf(const Bytes& b) {
    std::vector<TextLine> lines;
    uint32_t begin = 0;
    for (uint32_t p = 0; p < b.size(); ++p) {
        if (b[p] == '\n' || b[p] == '\r') {
            if (b[p] == '\r' && p + 1 < b.size() && b[p + 1] == '\n') ++p;
            lines.push_back(TextLine{begin, p + 1});
            begin = p + 1;
        }
    }
    if (begin < b.size()) lines.push_back(TextLine{begin, static_cast<uint32_t>(b.size())});
    return lines;
}

bool SameLine(const Bytes& a, const TextLine& x, const Bytes& b, const TextLine& y) {
    return x.end - x.begin == y.end - y.begin &&
           std::equal(a.begin() + x.begin, a.begin() + x.end, b.begin() + y.begin);
}

// One step of the line script: a line kept, taken out or put in.
struct Step {
    char op;  // ' ', '-', '+'
    size_t from, to;  // line indexes in either text
};

std::vector<Step> Script(const Bytes& a, const std::vector<TextLine>& x, const Bytes& b,
                         const std::vector<TextLine>& y) {
    size_t head = 0;
    while (head < x.size() && head < y.size() && SameLine(a, x[head], b, y[head])) ++head;
    size_t tail = 0;
    while (tail < x.size() - head && tail < y.size() - head &&
           SameLine(a, x[x.size() - 1 - tail], b, y[y.size() - 1 - tail]))
        ++tail;
    std::vector<Step> steps;
    for (size_t i = 0; i < head; ++i) steps.push_back({' ', i, i});
    const size_t n = x.size() - head - tail, m = y.size() - head - tail;
    constexpr size_t kMostCells = size_t{1} << 24;
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMostCells) {
        std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
        for (size_t i = n; i-- > 0;) {
            for (size_t j = m; j-- > 0;) {
                at(i, j) = SameLine(a, x[head + i], b, y[head + j]) ? at(i + 1, j + 1) + 1
                                                                    : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && SameLine(a, x[head + i], b, y[head + j])) {
                steps.push_back({' ', head + i++, head + j++});
            } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
                steps.push_back({'-', head + i++, head + j});
            } else {
                steps.push_back({'+', head + i, head + j++});
            }
        }
    } else {
        for (size_t i = 0; i < n; ++i) steps.push_back({'-', head + i, head});
        for (size_t j = 0; j < m; ++j) steps.push_back({'+', head + n, head + j});
    }
    for (size_t k = 0; k < tail; ++k) steps.push_back({' ', head + n + k, head + m + k});
    return steps;
}

}  // namespace

std::vector<LineEdit> MinimalEdits(const Bytes& from, const Bytes& to) {
    const std::vector<TextLine> x = LinesOf(from), y = LinesOf(to);
    const std::vector<Step> steps = Script(from, x, to, y);
    std::vector<LineEdit> edits;
    for (size_t k = 0; k < steps.size();) {
        if (steps[k].op == ' ') {
            ++k;
            continue;
        }
        LineEdit edit;
        edit.firstLine = static_cast<uint32_t>(steps[k].from);
        edit.beginOffset = steps[k].from < x.size() ? x[steps[k].from].begin : static_cast<uint32_t>(from.size());
        edit.endOffset = edit.beginOffset;
        for (; k < steps.size() && steps[k].op != ' '; ++k) {
            if (steps[k].op == '-') {
                ++edit.lineCount;
                edit.endOffset = x[steps[k].from].end;
            } else {
                const TextLine& line = y[steps[k].to];
                edit.replacement.insert(edit.replacement.end(), to.begin() + line.begin, to.begin() + line.end);
            }
        }
        edits.push_back(std::move(edit));
    }
    return edits;
}

std::string UnifiedDiff(const Bytes& from, const Bytes& to, const std::string& fromName, const std::string& toName) {
    if (from == to) return "";
    const std::vector<TextLine> x = LinesOf(from), y = LinesOf(to);
    const std::vector<Step> steps = Script(from, x, to, y);
    constexpr size_t kContext = 3;
    std::string diff = "--- " + fromName + "\n+++ " + toName + "\n";
    auto lineText = [](const Bytes& b, const TextLine& line) {
        std::string text(b.begin() + line.begin, b.begin() + line.end);
        // The diff's own syntax stays English in every language, this note
        // too: patch and other tools read it to know the line has no end.
        if (text.empty() || (text.back() != '\n' && text.back() != '\r')) text += "\n\\ No newline at end of file\n";
        return text;
    };
    for (size_t k = 0; k < steps.size();) {
        if (steps[k].op == ' ') {
            ++k;
            continue;
        }
        // A hunk: the changes, joined when fewer than twice the context
        // lines lie between them, with the context around.
        size_t first = k >= kContext ? k - kContext : 0;
        size_t last = k;
        for (size_t q = k; q < steps.size(); ++q) {
            if (steps[q].op != ' ') last = q;
            else if (q - last > 2 * kContext) break;
        }
        const size_t end = std::min(steps.size(), last + 1 + kContext);
        size_t fromCount = 0, toCount = 0;
        for (size_t q = first; q < end; ++q) {
            if (steps[q].op != '+') ++fromCount;
            if (steps[q].op != '-') ++toCount;
        }
        const size_t fromStart = fromCount == 0 ? steps[first].from : steps[first].from + 1;
        const size_t toStart = toCount == 0 ? steps[first].to : steps[first].to + 1;
        diff += "@@ -" + std::to_string(fromStart) + "," + std::to_string(fromCount) + " +" +
                std::to_string(toStart) + "," + std::to_string(toCount) + " @@\n";
        for (size_t q = first; q < end; ++q) {
            const Step& s = steps[q];
            diff += s.op;
            diff += s.op == '+' ? lineText(to, y[s.to]) : lineText(from, x[s.from]);
        }
        k = end;
    }
    return diff;
}
