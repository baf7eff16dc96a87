#include "decompile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>

#include "compile_in_memory.h"
#include "entry_fields.h"
#include "image_cache.h"
#include "image_diff.h"
#include "image_view.h"
#include "staging_record.h"
#include "text_out.h"
#include "messages.h"
#include "verify.h"

namespace {

bool IsBlankLine(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A comment line: it begins with ';', so it is never a statement, holds
// no line end and fits one line, so no part of it is read as a new line.
std::string CommentLine(const std::string& says) {
    std::string line = "; " + ControlBytesEscaped(says);
    if (line.size() > static_cast<size_t>(kLineCapacity)) line.resize(kLineCapacity);
    return line + "\n";
}

// Writes one statement. Values are separated by a blank; numbers that
// would run past the line's 160 characters go on the next line, where
// the number reader looks for them. A quoted text stays on the line it
// opens on, as the reader needs.
class StatementWriter {
public:
    explicit StatementWriter(std::string* out) : out_(out) {}

    void Begin(const char* keyword) { line_ = keyword; }

    void Number(const std::string& token) {
        if (line_.size() + 1 + token.size() > static_cast<size_t>(kLineCapacity)) {
            *out_ += line_ + "\n";
            line_ = " ";
        }
        line_ += " " + token;
    }

    // The text holds no double quote, percent sign, CR or zero byte. A
    // text with line feeds opens at the end of the statement's line and
    // gives each part a line of its own: the reader stores a line feed
    // after each such line but the last. A part that is empty or blank
    // would be skipped as a blank line; a percent sign after it keeps the
    // line and is dropped with the rest of it.
    void Text(const std::string& text) {
        if (text.find('\n') == std::string::npos) {
            line_ += " \"" + text + "\"";
            return;
        }
        *out_ += line_ + " \"\n";
        size_t begin = 0;
        for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
            std::string part = text.substr(begin, end - begin);
            *out_ += part + (IsBlankLine(part) ? "%" : "") + "\n";
        }
        line_ = text.substr(begin) + "\"";
    }

    void End() { *out_ += line_ + "\n"; }

private:
    std::string* out_;
    std::string line_;
};

class Decompiler {
public:
    explicit Decompiler(const Bytes& image) : image_(image) {}

    Decompiled Run(const std::string& origin) {
        for (const ImageProblem& p : VerifyImage(image_)) {
            Problem(p.where, Localized("at 0x{:04x}: {}", p.offset, p.message));
        }
        std::string body;
        if (image_.size() >= kImageHeaderSize) {
            WriteScalars(&body);
            for (const ImageItem& item : ReadItems(image_)) WriteItem(item, &body);
        }
        const std::string top = CommentLine("qtrc decompile: " + origin);
        if (problems_.empty()) {
            // The proof: the text must give the image back, byte for byte.
            Bytes again = CompileDescriptionText(top + body);
            if (again != image_) {
                std::vector<ImageDifference> differences = DiffImages(image_, again);
                Problem("image", differences.empty()
                                     ? std::string(_("the description compiles to another image"))
                                     : Localized("the description compiles to another image: {}: {}",
                                                 differences[0].where, differences[0].change));
            }
        }
        Decompiled result;
        result.text = top;
        for (const DecompileProblem& p : problems_) {
            result.text += CommentLine(fmt::format("not as in the image: {}: {}", p.where, p.message));
        }
        result.text += body;
        result.problems = std::move(problems_);
        return result;
    }

private:
    void Problem(std::string where, std::string message) {
        problems_.push_back(DecompileProblem{std::move(where), std::move(message)});
    }

    // The header's scalar statements, in header order: each where its
    // first field is.
    void WriteScalars(std::string* out) {
        StatementWriter writer(out);
        for (size_t i = 0; i < kHeaderFieldCount; ++i) {
            const ScalarFields s = ScalarFieldsOf(kHeaderFields[i].keyword);
            if (s.count == 0 || s.first != i) continue;
            const HeaderField* fields = &kHeaderFields[s.first];
            if (std::all_of(fields, fields + s.count, [this](const HeaderField& f) { return FieldValue(image_, f) == 0; })) {
                continue;  // the header starts zero-filled
            }
            writer.Begin(KeywordText(kHeaderFields[i].keyword));
            for (const HeaderField* f = fields; f != fields + s.count; ++f) {
                const uint32_t v = FieldValue(image_, *f);
                writer.Number(f->kind == FieldKind::Hexadecimal ? fmt::format("0x{:X}", v)
                                                                : fmt::format("{}", static_cast<int32_t>(v)));
            }
            writer.End();
        }
    }

    // What of the text a description can write; each byte that none can
    // hold is left out and named.
    std::string WritableText(const ItemInfo& info, const std::string& text, const std::string& field) {
        struct Unwritable {
            char c;
            const char* says;
        };
        static constexpr Unwritable kUnwritable[] = {
            {'"', N_("holds a double quote, which always ends a text in a description")},
            {'%', N_("holds a percent sign, which drops the rest of its line in a description")},
            {'\r', N_("holds a carriage return, which always ends a line in a description")},
        };
        std::string kept;
        for (char c : text) {
            if (std::none_of(std::begin(kUnwritable), std::end(kUnwritable),
                             [c](const Unwritable& u) { return u.c == c; })) {
                kept += c;
            }
        }
        for (const Unwritable& u : kUnwritable) {
            if (text.find(u.c) != std::string::npos) Problem(field, Localized("{}: left out here", _(u.says)));
        }
        if (text.size() > TextCapacity(info)) {
            Problem(field, Localized("{} characters: a description stores at most {} in this text", text.size(),
                                     TextCapacity(info)));
        }
        return kept;
    }

    void WriteItem(const ImageItem& item, std::string* out) {
        const ItemInfo& info = *item.info;
        const size_t written = std::min<size_t>(item.entries.size(), info.limit);
        const EntryFields fields = FieldsOf(info.shape);
        for (size_t i = 0; i < written; ++i) {
            const ImageEntry& entry = item.entries[i];
            const std::string where = EntryName(info, i);
            StatementWriter writer(out);
            writer.Begin(KeywordText(info.keyword));
            for (int f = 0; f < fields.count; ++f) {
                const int index = fields.fields[f].valueIndex;
                if (index < 0) {
                    writer.Text(WritableText(info, entry.text, info.shape == EntryShape::Text ? where : where + ".Name"));
                } else if (static_cast<size_t>(index) < entry.values.size()) {
                    writer.Number(NumberText(info, entry.values[static_cast<size_t>(index)]));
                }
            }
            writer.End();
        }
    }

    const Bytes& image_;
    std::vector<DecompileProblem> problems_;
};

}  // namespace

Decompiled DecompileImage(const Bytes& image, const std::string& origin) { return Decompiler(image).Run(origin); }

Bytes CompileDescriptionText(const std::string& text) { return CompileInMemory(text.data(), text.size()); }
