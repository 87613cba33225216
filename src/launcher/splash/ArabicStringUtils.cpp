#include "launcher/splash/ArabicStringUtils.h"

#include <iterator>
#include <vector>

#include <QList>

namespace zb::launcher::splash {

namespace {

constexpr char32_t kHamza = 0x0621;
constexpr char32_t kAlefMadda = 0x0622;
constexpr char32_t kAlefHamzaAbove = 0x0623;
constexpr char32_t kAlefHamzaBelow = 0x0625;
constexpr char32_t kAlef = 0x0627;
constexpr char32_t kTehMarbuta = 0x0629;
constexpr char32_t kLam = 0x0644;

// Arabic Presentation Forms-B, except that every isolated form is the nominal letter, the
// letters that join only backwards take the nominal letter as initial and the final form as
// medial, and teh marbuta has no initial or medial form at all.
constexpr ArabicStringUtils::Forms kLetters[] = {
    {0x0622, 0x0622, 0xFE82, 0xFE82}, // alef with madda above
    {0x0623, 0x0623, 0xFE84, 0xFE84}, // alef with hamza above
    {0x0624, 0x0624, 0xFE86, 0xFE86}, // waw with hamza above
    {0x0625, 0x0625, 0xFE88, 0xFE88}, // alef with hamza below
    {0x0626, 0xFE8B, 0xFE8C, 0xFE8A}, // yeh with hamza above
    {0x0627, 0x0627, 0xFE8E, 0xFE8E}, // alef
    {0x0628, 0xFE91, 0xFE92, 0xFE90}, // beh
    {0x0629, 0, 0, 0xFE94},           // teh marbuta
    {0x062A, 0xFE97, 0xFE98, 0xFE96}, // teh
    {0x062B, 0xFE9B, 0xFE9C, 0xFE9A}, // theh
    {0x062C, 0xFE9F, 0xFEA0, 0xFE9E}, // jeem
    {0x062D, 0xFEA3, 0xFEA4, 0xFEA2}, // hah
    {0x062E, 0xFEA7, 0xFEA8, 0xFEA6}, // khah
    {0x062F, 0x062F, 0xFEAA, 0xFEAA}, // dal
    {0x0630, 0x0630, 0xFEAC, 0xFEAC}, // thal
    {0x0631, 0x0631, 0xFEAE, 0xFEAE}, // reh
    {0x0632, 0x0632, 0xFEB0, 0xFEB0}, // zain
    {0x0633, 0xFEB3, 0xFEB4, 0xFEB2}, // seen
    {0x0634, 0xFEB7, 0xFEB8, 0xFEB6}, // sheen
    {0x0635, 0xFEBB, 0xFEBC, 0xFEBA}, // sad
    {0x0636, 0xFEBF, 0xFEC0, 0xFEBE}, // dad
    {0x0637, 0xFEC3, 0xFEC4, 0xFEC2}, // tah
    {0x0638, 0xFEC7, 0xFEC8, 0xFEC6}, // zah
    {0x0639, 0xFECB, 0xFECC, 0xFECA}, // ain
    {0x063A, 0xFECF, 0xFED0, 0xFECE}, // ghain
    {0x0641, 0xFED3, 0xFED4, 0xFED2}, // feh
    {0x0642, 0xFED7, 0xFED8, 0xFED6}, // qaf
    {0x0643, 0xFEDB, 0xFEDC, 0xFEDA}, // kaf
    {0x0644, 0xFEDF, 0xFEE0, 0xFEDE}, // lam
    {0x0645, 0xFEE3, 0xFEE4, 0xFEE2}, // meem
    {0x0646, 0xFEE7, 0xFEE8, 0xFEE6}, // noon
    {0x0647, 0xFEEB, 0xFEEC, 0xFEEA}, // heh
    {0x0648, 0x0648, 0xFEEE, 0xFEEE}, // waw
    {0x0649, 0x0649, 0xFEF0, 0xFEF0}, // alef maksura
    {0x064A, 0xFEF3, 0xFEF4, 0xFEF2}, // yeh
};
constexpr char32_t kFirstLetter = 0x0622;
constexpr char32_t kLastLowLetter = 0x063A;
constexpr char32_t kFirstHighLetter = 0x0641;
constexpr char32_t kLastLetter = 0x064A;
static_assert(std::size(kLetters) ==
              (kLastLowLetter - kFirstLetter + 1) + (kLastLetter - kFirstHighLetter + 1));

bool isAlefForm(char32_t c)
{
    return c == kAlef || c == kAlefHamzaAbove || c == kAlefHamzaBelow || c == kAlefMadda;
}

bool isJoining(char32_t c)
{
    return (c >= 0x0622 && c <= 0x063A) || (c >= 0x0640 && c <= 0x064A) ||
           (c >= 0xFE82 && c <= 0xFEFC);
}

// The letters after which the next one starts afresh.
bool joinsNoNext(char32_t c)
{
    switch (c) {
    case kAlef:
    case kAlefHamzaAbove:
    case kAlefHamzaBelow:
    case kAlefMadda:
    case 0x062F: // dal
    case 0x0630: // thal
    case 0x0631: // reh
    case 0x0632: // zain
    case 0x0648: // waw
    case 0x0624: // waw with hamza above
    case kHamza:
        return true;
    default:
        return c >= 0xFEF5 && c <= 0xFEFC; // the lam-alef ligatures
    }
}

// The isolated form of the ligature; its final form is the next code point.
char32_t lamAlef(char32_t alef)
{
    switch (alef) {
    case kAlefMadda:
        return 0xFEF5;
    case kAlefHamzaAbove:
        return 0xFEF7;
    case kAlefHamzaBelow:
        return 0xFEF9;
    default:
        return 0xFEFB;
    }
}

char32_t punctuation(char32_t c)
{
    switch (c) {
    case u'?':
        return 0x061F;
    case u',':
        return 0x060C;
    case u';':
        return 0x061B;
    case u'%':
        return 0x066A;
    case u'(':
        return u')';
    case u')':
        return u'(';
    default:
        return 0;
    }
}

enum class Position { Isolated, Initial, Medial, Final };

Position position(char32_t c, char32_t prev, char32_t next, bool first, bool last)
{
    if (first)
        return joinsNoNext(c) || !isJoining(next) ? Position::Isolated : Position::Initial;
    if (last)
        return joinsNoNext(prev) || !isJoining(prev) ? Position::Isolated : Position::Final;
    const bool prevJoins = isJoining(prev);
    const bool nextJoins = isJoining(next);
    if (prevJoins && nextJoins) {
        if (joinsNoNext(prev))
            return joinsNoNext(c) ? Position::Isolated : Position::Initial;
        if (prev == kTehMarbuta)
            return Position::Initial;
        return joinsNoNext(c) || c == kTehMarbuta ? Position::Final : Position::Medial;
    }
    if (prevJoins)
        return joinsNoNext(prev) ? Position::Isolated : Position::Final;
    if (nextJoins)
        return joinsNoNext(c) ? Position::Isolated : Position::Initial;
    return Position::Isolated;
}

void appendCodePoint(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

// One piece that is not a digit run, written from its last character to its first.
void appendReversed(QString& out, std::vector<char32_t>& piece)
{
    const qsizetype n = qsizetype(piece.size());
    for (qsizetype i = n - 1; i >= 0; --i) {
        const char32_t c = piece[size_t(i)];
        const char32_t prev = i > 0 ? piece[size_t(i - 1)] : 0;
        const char32_t next = i + 1 < n ? piece[size_t(i + 1)] : 0;
        if (const char32_t p = punctuation(c)) {
            appendCodePoint(out, p);
            continue;
        }
        if (isAlefForm(c) && prev == kLam)
            continue; // drawn by the ligature
        if (c == kLam && isAlefForm(next)) {
            const bool joined = isJoining(prev) && !joinsNoNext(prev);
            const char32_t ligature = lamAlef(next) + (joined ? 1 : 0);
            // The letters in front join to the ligature, not to the lam.
            piece[size_t(i)] = ligature;
            appendCodePoint(out, ligature);
            continue;
        }
        const ArabicStringUtils::Forms* forms = ArabicStringUtils::letterForms(c);
        if (!forms) {
            appendCodePoint(out, c);
            continue;
        }
        char16_t form = 0;
        switch (position(c, prev, next, i == 0, i == n - 1)) {
        case Position::Isolated:
            form = forms->isolated;
            break;
        case Position::Initial:
            form = forms->initial;
            break;
        case Position::Medial:
            form = forms->medial;
            break;
        case Position::Final:
            form = forms->final;
            break;
        }
        if (form)
            out += QChar(form);
    }
}

bool isDigit(char32_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

const ArabicStringUtils::Forms* ArabicStringUtils::letterForms(char32_t letter)
{
    if (letter >= kFirstLetter && letter <= kLastLowLetter)
        return &kLetters[letter - kFirstLetter];
    if (letter >= kFirstHighLetter && letter <= kLastLetter)
        return &kLetters[(kLastLowLetter - kFirstLetter + 1) + (letter - kFirstHighLetter)];
    return nullptr;
}

QString ArabicStringUtils::GetCorrectArabic(const QString& text) const
{
    // Pieces by code point: a pair of surrogates is one character and stays in its order.
    std::vector<std::vector<char32_t>> pieces;
    for (const char32_t c : text.toUcs4()) {
        if (pieces.empty() || isDigit(c) != isDigit(pieces.back().front()))
            pieces.emplace_back();
        pieces.back().push_back(c);
    }
    QString out;
    out.reserve(text.size());
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (isDigit(piece->front())) {
            for (const char32_t digit : *piece)
                out += QChar(char16_t(digit));
        } else {
            appendReversed(out, *piece);
        }
    }
    return out;
}

} // namespace zb::launcher::splash
