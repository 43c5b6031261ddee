/*
 * Turns a text into the module matrix of a QR code. encode drives the work: findVersion splits the
 * text into segments, packs them into dataCodewords and picks a version, pad fills the rest,
 * computeEcc writes data and error correction interleaved into codewords, and buildMatrix lays
 * these out around the fixed patterns and masks them. The steps hand their results on in the
 * object's own buffers, so they must run in this order and one object handles one text at a time.
 * While the matrix is being built each module holds flag bits; at the end it holds just 0 or 1.
 */
#include "qrencoder.h"

#include <climits>
#include <cstring>

namespace {

struct Group
{
    uint8_t blocks;
    uint8_t codewords;  // per block
    uint8_t data;       // data codewords per block
};

// One version's figures, which must agree with each other because computeEcc derives its offsets
// from them. For version 5, level Q, the groups give 2 * 33 + 2 * 34 = 134 codewords, the total,
// and 2 * 15 + 2 * 16 = 62 data codewords, the entry in data. Row 0 is empty so that the version
// number is the index.
struct VersionRow
{
    int16_t total;
    int16_t data[4];  // L, M, Q, H
    uint8_t alignCount;
    uint8_t align[6];  // centre coordinates besides 6
    // Both groups of a level have the same number of error correction codewords per block;
    // computeEcc takes it from the first group alone. A zero block count means there is no second
    // group.
    uint8_t groups[4][6];  // per level: blocks, codewords, data of the first group, then of the second
};

// Error correction characteristics and alignment pattern positions of versions 1 to 40.
constexpr VersionRow kVersions[41] = {
    {0, {0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0}, {{0}, {0}, {0}, {0}}},
    {26, {19, 16, 13, 9}, 0, {0, 0, 0, 0, 0, 0}, {{1, 26, 19, 0, 0, 0}, {1, 26, 16, 0, 0, 0}, {1, 26, 13, 0, 0, 0}, {1, 26, 9, 0, 0, 0}}},  // 1
    {44, {34, 28, 22, 16}, 1, {18, 0, 0, 0, 0, 0}, {{1, 44, 34, 0, 0, 0}, {1, 44, 28, 0, 0, 0}, {1, 44, 22, 0, 0, 0}, {1, 44, 16, 0, 0, 0}}},  // 2
    {70, {55, 44, 34, 26}, 1, {22, 0, 0, 0, 0, 0}, {{1, 70, 55, 0, 0, 0}, {1, 70, 44, 0, 0, 0}, {2, 35, 17, 0, 0, 0}, {2, 35, 13, 0, 0, 0}}},  // 3
    {100, {80, 64, 48, 36}, 1, {26, 0, 0, 0, 0, 0}, {{1, 100, 80, 0, 0, 0}, {2, 50, 32, 0, 0, 0}, {2, 50, 24, 0, 0, 0}, {4, 25, 9, 0, 0, 0}}},  // 4
    {134, {108, 86, 62, 46}, 1, {30, 0, 0, 0, 0, 0}, {{1, 134, 108, 0, 0, 0}, {2, 67, 43, 0, 0, 0}, {2, 33, 15, 2, 34, 16}, {2, 33, 11, 2, 34, 12}}},  // 5
    {172, {136, 108, 76, 60}, 1, {34, 0, 0, 0, 0, 0}, {{2, 86, 68, 0, 0, 0}, {4, 43, 27, 0, 0, 0}, {4, 43, 19, 0, 0, 0}, {4, 43, 15, 0, 0, 0}}},  // 6
    {196, {156, 124, 88, 66}, 2, {22, 38, 0, 0, 0, 0}, {{2, 98, 78, 0, 0, 0}, {4, 49, 31, 0, 0, 0}, {2, 32, 14, 4, 33, 15}, {4, 39, 13, 1, 40, 14}}},  // 7
    {242, {194, 154, 110, 86}, 2, {24, 42, 0, 0, 0, 0}, {{2, 121, 97, 0, 0, 0}, {2, 60, 38, 2, 61, 39}, {4, 40, 18, 2, 41, 19}, {4, 40, 14, 2, 41, 15}}},  // 8
    {292, {232, 182, 132, 100}, 2, {26, 46, 0, 0, 0, 0}, {{2, 146, 116, 0, 0, 0}, {3, 58, 36, 2, 59, 37}, {4, 36, 16, 4, 37, 17}, {4, 36, 12, 4, 37, 13}}},  // 9
    {346, {274, 216, 154, 122}, 2, {28, 50, 0, 0, 0, 0}, {{2, 86, 68, 2, 87, 69}, {4, 69, 43, 1, 70, 44}, {6, 43, 19, 2, 44, 20}, {6, 43, 15, 2, 44, 16}}},  // 10
    {404, {324, 254, 180, 140}, 2, {30, 54, 0, 0, 0, 0}, {{4, 101, 81, 0, 0, 0}, {1, 80, 50, 4, 81, 51}, {4, 50, 22, 4, 51, 23}, {3, 36, 12, 8, 37, 13}}},  // 11
    {466, {370, 290, 206, 158}, 2, {32, 58, 0, 0, 0, 0}, {{2, 116, 92, 2, 117, 93}, {6, 58, 36, 2, 59, 37}, {4, 46, 20, 6, 47, 21}, {7, 42, 14, 4, 43, 15}}},  // 12
    {532, {428, 334, 244, 180}, 2, {34, 62, 0, 0, 0, 0}, {{4, 133, 107, 0, 0, 0}, {8, 59, 37, 1, 60, 38}, {8, 44, 20, 4, 45, 21}, {12, 33, 11, 4, 34, 12}}},  // 13
    {581, {461, 365, 261, 197}, 3, {26, 46, 66, 0, 0, 0}, {{3, 145, 115, 1, 146, 116}, {4, 64, 40, 5, 65, 41}, {11, 36, 16, 5, 37, 17}, {11, 36, 12, 5, 37, 13}}},  // 14
    {655, {523, 415, 295, 223}, 3, {26, 48, 70, 0, 0, 0}, {{5, 109, 87, 1, 110, 88}, {5, 65, 41, 5, 66, 42}, {5, 54, 24, 7, 55, 25}, {11, 36, 12, 7, 37, 13}}},  // 15
    {733, {589, 453, 325, 253}, 3, {26, 50, 74, 0, 0, 0}, {{5, 122, 98, 1, 123, 99}, {7, 73, 45, 3, 74, 46}, {15, 43, 19, 2, 44, 20}, {3, 45, 15, 13, 46, 16}}},  // 16
    {815, {647, 507, 367, 283}, 3, {30, 54, 78, 0, 0, 0}, {{1, 135, 107, 5, 136, 108}, {10, 74, 46, 1, 75, 47}, {1, 50, 22, 15, 51, 23}, {2, 42, 14, 17, 43, 15}}},  // 17
    {901, {721, 563, 397, 313}, 3, {30, 56, 82, 0, 0, 0}, {{5, 150, 120, 1, 151, 121}, {9, 69, 43, 4, 70, 44}, {17, 50, 22, 1, 51, 23}, {2, 42, 14, 19, 43, 15}}},  // 18
    {991, {795, 627, 445, 341}, 3, {30, 58, 86, 0, 0, 0}, {{3, 141, 113, 4, 142, 114}, {3, 70, 44, 11, 71, 45}, {17, 47, 21, 4, 48, 22}, {9, 39, 13, 16, 40, 14}}},  // 19
    {1085, {861, 669, 485, 385}, 3, {34, 62, 90, 0, 0, 0}, {{3, 135, 107, 5, 136, 108}, {3, 67, 41, 13, 68, 42}, {15, 54, 24, 5, 55, 25}, {15, 43, 15, 10, 44, 16}}},  // 20
    {1156, {932, 714, 512, 406}, 4, {28, 50, 72, 94, 0, 0}, {{4, 144, 116, 4, 145, 117}, {17, 68, 42, 0, 0, 0}, {17, 50, 22, 6, 51, 23}, {19, 46, 16, 6, 47, 17}}},  // 21
    {1258, {1006, 782, 568, 442}, 4, {26, 50, 74, 98, 0, 0}, {{2, 139, 111, 7, 140, 112}, {17, 74, 46, 0, 0, 0}, {7, 54, 24, 16, 55, 25}, {34, 37, 13, 0, 0, 0}}},  // 22
    {1364, {1094, 860, 614, 464}, 4, {30, 54, 78, 102, 0, 0}, {{4, 151, 121, 5, 152, 122}, {4, 75, 47, 14, 76, 48}, {11, 54, 24, 14, 55, 25}, {16, 45, 15, 14, 46, 16}}},  // 23
    {1474, {1174, 914, 664, 514}, 4, {28, 54, 80, 106, 0, 0}, {{6, 147, 117, 4, 148, 118}, {6, 73, 45, 14, 74, 46}, {11, 54, 24, 16, 55, 25}, {30, 46, 16, 2, 47, 17}}},  // 24
    {1588, {1276, 1000, 718, 538}, 4, {32, 58, 84, 110, 0, 0}, {{8, 132, 106, 4, 133, 107}, {8, 75, 47, 13, 76, 48}, {7, 54, 24, 22, 55, 25}, {22, 45, 15, 13, 46, 16}}},  // 25
    {1706, {1370, 1062, 754, 596}, 4, {30, 58, 86, 114, 0, 0}, {{10, 142, 114, 2, 143, 115}, {19, 74, 46, 4, 75, 47}, {28, 50, 22, 6, 51, 23}, {33, 46, 16, 4, 47, 17}}},  // 26
    {1828, {1468, 1128, 808, 628}, 4, {34, 62, 90, 118, 0, 0}, {{8, 152, 122, 4, 153, 123}, {22, 73, 45, 3, 74, 46}, {8, 53, 23, 26, 54, 24}, {12, 45, 15, 28, 46, 16}}},  // 27
    {1921, {1531, 1193, 871, 661}, 5, {26, 50, 74, 98, 122, 0}, {{3, 147, 117, 10, 148, 118}, {3, 73, 45, 23, 74, 46}, {4, 54, 24, 31, 55, 25}, {11, 45, 15, 31, 46, 16}}},  // 28
    {2051, {1631, 1267, 911, 701}, 5, {30, 54, 78, 102, 126, 0}, {{7, 146, 116, 7, 147, 117}, {21, 73, 45, 7, 74, 46}, {1, 53, 23, 37, 54, 24}, {19, 45, 15, 26, 46, 16}}},  // 29
    {2185, {1735, 1373, 985, 745}, 5, {26, 52, 78, 104, 130, 0}, {{5, 145, 115, 10, 146, 116}, {19, 75, 47, 10, 76, 48}, {15, 54, 24, 25, 55, 25}, {23, 45, 15, 25, 46, 16}}},  // 30
    {2323, {1843, 1455, 1033, 793}, 5, {30, 56, 82, 108, 134, 0}, {{13, 145, 115, 3, 146, 116}, {2, 74, 46, 29, 75, 47}, {42, 54, 24, 1, 55, 25}, {23, 45, 15, 28, 46, 16}}},  // 31
    {2465, {1955, 1541, 1115, 845}, 5, {34, 60, 86, 112, 138, 0}, {{17, 145, 115, 0, 0, 0}, {10, 74, 46, 23, 75, 47}, {10, 54, 24, 35, 55, 25}, {19, 45, 15, 35, 46, 16}}},  // 32
    {2611, {2071, 1631, 1171, 901}, 5, {30, 58, 86, 114, 142, 0}, {{17, 145, 115, 1, 146, 116}, {14, 74, 46, 21, 75, 47}, {29, 54, 24, 19, 55, 25}, {11, 45, 15, 46, 46, 16}}},  // 33
    {2761, {2191, 1725, 1231, 961}, 5, {34, 62, 90, 118, 146, 0}, {{13, 145, 115, 6, 146, 116}, {14, 74, 46, 23, 75, 47}, {44, 54, 24, 7, 55, 25}, {59, 46, 16, 1, 47, 17}}},  // 34
    {2876, {2306, 1812, 1286, 986}, 6, {30, 54, 78, 102, 126, 150}, {{12, 151, 121, 7, 152, 122}, {12, 75, 47, 26, 76, 48}, {39, 54, 24, 14, 55, 25}, {22, 45, 15, 41, 46, 16}}},  // 35
    {3034, {2434, 1914, 1354, 1054}, 6, {24, 50, 76, 102, 128, 154}, {{6, 151, 121, 14, 152, 122}, {6, 75, 47, 34, 76, 48}, {46, 54, 24, 10, 55, 25}, {2, 45, 15, 64, 46, 16}}},  // 36
    {3196, {2566, 1992, 1426, 1096}, 6, {28, 54, 80, 106, 132, 158}, {{17, 152, 122, 4, 153, 123}, {29, 74, 46, 14, 75, 47}, {49, 54, 24, 10, 55, 25}, {24, 45, 15, 46, 46, 16}}},  // 37
    {3362, {2702, 2102, 1502, 1142}, 6, {32, 58, 84, 110, 136, 162}, {{4, 152, 122, 18, 153, 123}, {13, 74, 46, 32, 75, 47}, {48, 54, 24, 14, 55, 25}, {42, 45, 15, 32, 46, 16}}},  // 38
    {3532, {2812, 2216, 1582, 1222}, 6, {26, 54, 82, 110, 138, 166}, {{20, 147, 117, 4, 148, 118}, {40, 75, 47, 7, 76, 48}, {43, 54, 24, 22, 55, 25}, {10, 45, 15, 67, 46, 16}}},  // 39
    {3706, {2956, 2334, 1666, 1276}, 6, {30, 58, 86, 114, 142, 170}, {{19, 148, 118, 6, 149, 119}, {18, 75, 47, 31, 76, 48}, {34, 54, 24, 34, 55, 25}, {20, 45, 15, 61, 46, 16}}},  // 40
};

// Character count indicator widths by version class, per mode.
constexpr int kCountWidth[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};

// GF(256) with x^8 + x^4 + x^3 + x^2 + 1.
struct Field
{
    // exp[i] is alpha to the power i; entry 255 repeats entry 0, as the powers have a period of
    // 255.
    uint8_t exp[256];
    // Inverse of exp. Zero is no power of alpha, so log[0] means nothing and users test for zero
    // first.
    uint8_t log[256];
};

constexpr Field MakeField()
{
    Field f{};
    int x = 1;
    for (int i = 0; i < 255; ++i) {
        f.exp[i] = uint8_t(x);
        f.log[x] = uint8_t(i);
        x <<= 1;
        // Bit 8 has left the byte, so the field polynomial is taken off: 0x80 doubles to 0x100,
        // which becomes 0x1D, the value of exp[8].
        if (x & 0x100)
            x ^= 0x11D;
    }
    f.exp[255] = f.exp[0];
    return f;
}

constexpr Field kField = MakeField();

// Multiplies by adding logarithms modulo 255. Mul(2, 0x80) adds 1 and 7 and gives exp[8] = 0x1D; a
// zero factor is handled apart because it has no logarithm.
constexpr uint8_t Mul(uint8_t a, uint8_t b)
{
    return a && b ? kField.exp[(kField.log[a] + kField.log[b]) % 255] : 0;
}

// Generator polynomials, each as the alpha exponents of its coefficients below the
// leading 1, for the counts of error correction codewords the standard uses.
constexpr int kMaxEcc = 68;
// computeEcc uses Generator's result without a null test, so every difference of codewords and
// data in the version table has to be listed here.
constexpr int kGeneratorCounts[] = {7,  10, 13, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38,
                                    40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68};
constexpr int kGeneratorCount = int(sizeof kGeneratorCounts / sizeof kGeneratorCounts[0]);

struct Generators
{
    uint8_t exps[kGeneratorCount][kMaxEcc];
};

// Multiplies out (x + alpha^0) to (x + alpha^(n-1)) for each count, at compile time. For the first
// two factors c goes from 1 to {1, 1} and then to {1, 3, 2}, that is x^2 + 3x + 2.
constexpr Generators MakeGenerators()
{
    Generators g{};
    for (int k = 0; k < kGeneratorCount; ++k) {
        const int n = kGeneratorCounts[k];
        uint8_t c[kMaxEcc + 1] = {1};
        for (int i = 0; i < n; ++i) {
            // times (x + alpha^i); c[0] leads
            const uint8_t r = kField.exp[i];
            c[i + 1] = Mul(c[i], r);
            // Runs downwards because each coefficient needs its lower neighbour's value from
            // before this factor; upwards it would read one already changed.
            for (int j = i; j >= 1; --j)
                c[j] = uint8_t(c[j] ^ Mul(c[j - 1], r));
        }
        // Kept as logarithms, so the division in computeEcc needs one addition and one lookup per
        // coefficient.
        for (int j = 0; j < n; ++j)
            g.exps[k][j] = kField.log[c[j + 1]];
    }
    return g;
}

constexpr Generators kGenerators = MakeGenerators();

const uint8_t* Generator(int n)
{
    for (int k = 0; k < kGeneratorCount; ++k)
        if (kGeneratorCounts[k] == n)
            return kGenerators.exps[k];
    return nullptr;
}

// One number per row with the leftmost module in the highest bit: 0x5D is 1011101, a dark edge, a
// light gap, three dark modules, a gap and an edge.
constexpr uint8_t kFinderRows[7] = {0x7F, 0x41, 0x5D, 0x5D, 0x5D, 0x41, 0x7F};
constexpr uint8_t kAlignmentRows[5] = {0x1F, 0x11, 0x15, 0x11, 0x1F};

// Marks a module that belongs to a fixed pattern or to reserved information; placeData and
// applyMask pass over it.
constexpr uint8_t kFunction = 0x20;
// The colour of a function module, used together with kFunction.
constexpr uint8_t kFunctionDark = 0x10;
// The data bit before masking. It is kept apart from kMasked so that masks can be tried one after
// another without undoing the last.
constexpr uint8_t kDataBit = 0x02;
// The colour of a data module after masking. penalty tests 0x11, which is this bit and
// kFunctionDark together.
constexpr uint8_t kMasked = 0x01;

// Values run from 0 to 44, so a pair packed as 45 * first + second is at most 2024 and fits 11
// bits; -1 means the character has no place in this mode.
int AlphanumericValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    switch (c) {
    case ' ': return 36;
    case '$': return 37;
    case '%': return 38;
    case '*': return 39;
    case '+': return 40;
    case '-': return 41;
    case '.': return 42;
    case '/': return 43;
    case ':': return 44;
    default: return -1;
    }
}

// Accepts byte pairs from 0x8140 to 0x9FFC and from 0xE040 to 0xEBBF whose second byte is at least
// 0x40. encodeSegments relies on these limits to bring each pair into 13 bits.
bool IsKanji(uint8_t first, uint8_t second)
{
    if (!((first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xEB)) || second < 0x40)
        return false;
    if (first == 0x9F && second > 0xFC)
        return false;
    if (first == 0xEB && second > 0xBF)
        return false;
    return true;
}

}  // namespace

// Versions of one class share their character count widths, so a bit stream is valid throughout
// its class. The limits must match kClassFirst and kClassLast in findVersion.
int QrEncoder::versionClass(int version)
{
    return version <= 9 ? 0 : version <= 26 ? 1 : 2;
}

// In codewords, that is bytes, before error correction; 0 answers a version or level out of range.
int QrEncoder::dataCapacity(int version, int level)
{
    return version >= 1 && version <= 40 && level >= 0 && level <= 3 ? kVersions[version].data[level] : 0;
}

// Cost of a segment: four mode bits, the character count and the payload. Five digits in class 0
// take 4 + 10 + 10 + 7 = 31 bits. For Kanji the length is in bytes, two to a character.
int QrEncoder::segmentBits(int mode, int length, int versionClass)
{
    int bits = 4 + kCountWidth[versionClass][mode];
    switch (mode) {
    case Numeric: bits += 10 * (length / 3) + (length % 3 == 1 ? 4 : length % 3 == 2 ? 7 : 0); break;
    case Alphanumeric: bits += 11 * (length / 2) + 6 * (length % 2); break;
    case Byte: bits += 8 * length; break;
    default: bits += 13 * (length / 2); break;
    }
    return bits;
}

// level indexes the tables directly and must be 0 to 3. A version of 0 or less asks for the
// smallest that fits, and a negative mask lets buildMatrix choose one and store it in the member.
// After a false return the buffers may hold part of the work; width is set only on success.
bool QrEncoder::encode(int level, int version, bool allowLarger, int mask, const char* text, int length)
{
    this->level = level;
    this->mask = mask;
    if (!text)
        return false;
    // A length of 0 or less means the text ends at its first zero byte; text that contains zero
    // bytes needs its length given.
    if (length <= 0)
        length = int(std::strlen(text));
    if (length <= 0)
        return false;
    const int found = findVersion(reinterpret_cast<const uint8_t*>(text), length, version, allowLarger);
    if (found <= 0)
        return false;
    this->version = found;
    codewordCount = kVersions[found].total;
    pad();
    computeEcc();
    buildMatrix();
    width = 4 * found + 17;
    return true;
}

// Finds the smallest version that holds the text, encoding it anew for each class because the
// count widths, and with them the best segments, differ. When it succeeds, dataCodewords and
// bitCount hold the stream for the class of the version returned.
int QrEncoder::findVersion(const uint8_t* text, int length, int requested, bool allowLarger)
{
    static constexpr int kClassFirst[3] = {1, 10, 27};
    static constexpr int kClassLast[3] = {9, 26, 40};
    int found = 0;
    // Starting at the requested version's own class keeps the stream right when that version is
    // returned although a smaller one would do: a text that fits version 3 with 5 requested is
    // already encoded for class 0.
    for (int cls = requested > 0 ? versionClass(requested) : 0; cls < 3 && !found; ++cls) {
        encodeSegments(text, length, cls);
        // Too many segments or too many bits for the buffer; a later class may still be tried.
        if (bitCount < 0)
            continue;
        const int needed = (bitCount + 7) / 8;
        for (int v = kClassFirst[cls]; v <= kClassLast[cls]; ++v) {
            if (kVersions[v].data[level] >= needed) {
                found = v;
                break;
            }
        }
    }
    if (!found)
        return 0;
    if (requested <= 0)
        return found;
    if (found <= requested)
        return requested;
    // Here the text needs more than the requested version; 0 tells encode to fail.
    return allowLarger ? found : 0;
}

void QrEncoder::encodeSegments(const uint8_t* text, int length, int versionClass)
{
    // appendBits only sets bits and never clears them, and pad counts on zeros behind the stream,
    // so nothing may remain from an earlier class or text.
    std::memset(dataCodewords, 0, sizeof dataCodewords);
    bitCount = 0;
    classify(text, length);
    if (bitCount < 0)
        return;
    // Digits and alphanumeric runs are joined first; mergeBytes then weighs the segments that
    // remain against plain bytes.
    mergeNumericAlphanumeric(versionClass);
    mergeBytes(versionClass);

    int pos = 0;
    int at = 0;
    for (int s = 0; s < segmentCount && pos >= 0; ++s) {
        const int mode = segmentModes[s];
        const int len = segmentLengths[s];
        const uint8_t* p = text + at;
        at += len;
        // The mode indicator is the single bit at the mode's own number, so the numbers of the
        // modes must not be changed.
        pos = appendBits(pos, 1u << mode, 4);
        // The count is in characters, hence half the byte length for Kanji.
        pos = appendBits(pos, uint32_t(mode == Kanji ? len / 2 : len), kCountWidth[versionClass][mode]);
        switch (mode) {
        case Numeric: {
            int i = 0;
            // Three digits take 10 bits, two left over take 7 and one takes 4: 12345 becomes 123
            // in 10 bits and 45 in 7.
            for (; i + 3 <= len; i += 3)
                pos = appendBits(pos, uint32_t((p[i] - '0') * 100 + (p[i + 1] - '0') * 10 + (p[i + 2] - '0')), 10);
            if (len - i == 2)
                pos = appendBits(pos, uint32_t((p[i] - '0') * 10 + (p[i + 1] - '0')), 7);
            else if (len - i == 1)
                pos = appendBits(pos, uint32_t(p[i] - '0'), 4);
            break;
        }
        case Alphanumeric: {
            int i = 0;
            // Pairs take 11 bits, a single last character 6: AC is 45 * 10 + 12 = 462.
            for (; i + 2 <= len; i += 2)
                pos = appendBits(pos, uint32_t(45 * AlphanumericValue(p[i]) + AlphanumericValue(p[i + 1])), 11);
            if (i < len)
                pos = appendBits(pos, uint32_t(AlphanumericValue(p[i])), 6);
            break;
        }
        case Byte:
            for (int i = 0; i < len; ++i)
                pos = appendBits(pos, p[i], 8);
            break;
        default:
            for (int i = 0; i + 1 < len; i += 2) {
                uint32_t v = uint32_t(p[i]) << 8 | p[i + 1];
                // Closes the gap between the two ranges: pairs up to 0x9FFC lose 0x8140, the
                // others 0xC140. The pair 0x8260 becomes 0x0120 and is packed as 1 * 0xC0 + 0x20 =
                // 224; the last pair, 0xEBBF, gives 8191, just within 13 bits.
                v = ((v - 0x8140) & 0xFFFF) <= 0x1EBC ? v - 0x8140 : v - 0xC140;
                pos = appendBits(pos, ((v >> 8) & 0xFF) * 0xC0 + (v & 0xFF), 13);
            }
            break;
        }
    }
    // Becomes -1 if any append ran out of room, which findVersion reads as not encodable in this
    // class.
    bitCount = pos;
}

// Splits the text into runs, giving each character the densest mode that can hold it: AB12 becomes
// two alphanumeric characters and two digits. The segment headers are not weighed here; the merge
// steps do that.
void QrEncoder::classify(const uint8_t* text, int length)
{
    segmentCount = 0;
    for (int i = 0; i < length;) {
        int mode;
        int len = 1;
        // Tested first and on two bytes at once, so that neither byte of a pair is judged alone.
        if (i + 1 < length && IsKanji(text[i], text[i + 1])) {
            mode = Kanji;
            len = 2;
        } else if (text[i] >= '0' && text[i] <= '9') {
            mode = Numeric;
        } else if (AlphanumericValue(text[i]) >= 0) {
            mode = Alphanumeric;
        } else {
            mode = Byte;
        }
        if (segmentCount > 0 && segmentModes[segmentCount - 1] == mode) {
            segmentLengths[segmentCount - 1] += len;
        } else {
            // More runs than the tables hold: no symbol could carry this text's segments.
            if (segmentCount == kMaxSegments) {
                bitCount = -1;
                return;
            }
            segmentModes[segmentCount] = uint8_t(mode);
            segmentLengths[segmentCount] = len;
            ++segmentCount;
        }
        i += len;
    }
}

// Closes the gap in both parallel arrays. The caller must add the removed length to a neighbour,
// because encodeSegments finds each segment's text by summing the lengths before it.
void QrEncoder::removeSegment(int index)
{
    std::memmove(segmentModes + index, segmentModes + index + 1, size_t(segmentCount - index - 1));
    std::memmove(segmentLengths + index, segmentLengths + index + 1, sizeof(int32_t) * size_t(segmentCount - index - 1));
    --segmentCount;
}

// Joins a digit run and an alphanumeric run that touch when one header fewer outweighs the looser
// packing. In class 0, A followed by one digit costs 19 + 18 = 37 bits apart and 24 joined, so it
// is joined; A followed by twelve digits costs 73 apart and 85 joined, so it stays split.
void QrEncoder::mergeNumericAlphanumeric(int cls)
{
    auto cost = [&](int s) { return segmentBits(segmentModes[s], segmentLengths[s], cls); };
    int i = 0;
    while (i < segmentCount - 1) {
        const int m0 = segmentModes[i];
        const int m1 = segmentModes[i + 1];
        if (!((m0 == Numeric && m1 == Alphanumeric) || (m0 == Alphanumeric && m1 == Numeric))) {
            ++i;
            continue;
        }
        const int s = cost(i);
        const int t = cost(i + 1);
        const int joined = segmentBits(Alphanumeric, segmentLengths[i] + segmentLengths[i + 1], cls);
        if (s + t <= joined) {
            ++i;
            continue;
        }
        bool aStands = false;
        bool cStands = false;
        int a = 0;
        int c = 0;
        // Instead of joining the two, the first run may go into a Byte segment before it. The sum
        // covers all three segments, so it is compared with that Byte segment's cost plus the
        // joined cost.
        if (i > 0 && segmentModes[i - 1] == Byte) {
            a = segmentBits(Byte, segmentLengths[i - 1] + segmentLengths[i], cls) + t;
            aStands = a <= cost(i - 1) + joined;
        }
        // Likewise the second run may go into a Byte segment after it, with the first run left
        // alone.
        if (i + 2 < segmentCount && segmentModes[i + 2] == Byte) {
            c = segmentBits(Byte, segmentLengths[i + 1] + segmentLengths[i + 2], cls) + s;
            cStands = c <= cost(i + 2) + joined;
        }
        // If both ways beat joining, the cheaper wins, and a tie goes to the following Byte
        // segment. i stays put, because after a removal other segments meet there.
        if (aStands && (!cStands || a < c)) {
            segmentLengths[i - 1] += segmentLengths[i];
            removeSegment(i);
        } else if (cStands) {
            segmentModes[i + 1] = Byte;
            segmentLengths[i + 1] += segmentLengths[i + 2];
            removeSegment(i + 2);
        } else {
            // An alphanumeric segment on either side is taken in as well; two neighbours of the
            // same mode would pay for a header too many.
            if (i + 2 < segmentCount && segmentModes[i + 2] == Alphanumeric) {
                segmentLengths[i + 1] += segmentLengths[i + 2];
                removeSegment(i + 2);
            }
            segmentModes[i] = Alphanumeric;
            segmentLengths[i] += segmentLengths[i + 1];
            removeSegment(i + 1);
            if (i > 0 && segmentModes[i - 1] == Alphanumeric) {
                segmentLengths[i - 1] += segmentLengths[i];
                removeSegment(i);
            }
        }
    }
}

// Turns two neighbours into one Byte segment when that is cheaper. In class 0 a letter in Byte
// mode and one digit cost 20 + 18 = 38 bits apart and 28 joined; with eight digits it is 61 apart
// and 84 joined, so they stay apart.
void QrEncoder::mergeBytes(int cls)
{
    auto cost = [&](int s) { return segmentBits(segmentModes[s], segmentLengths[s], cls); };
    const int header = 4 + kCountWidth[cls][Byte];
    int i = 0;
    while (i < segmentCount - 1) {
        const int apart = cost(i + 1) + cost(i);
        int joint = segmentBits(Byte, segmentLengths[i] + segmentLengths[i + 1], cls);
        // A Byte segment next to the pair would be absorbed too, and its header saved.
        if (i > 0 && segmentModes[i - 1] == Byte)
            joint -= header;
        if (i + 2 < segmentCount && segmentModes[i + 2] == Byte)
            joint -= header;
        if (apart <= joint) {
            ++i;
            continue;
        }
        // After the first run has gone into the Byte segment before it, i steps back to that
        // segment, so that i + 1 and i + 2 again mean the same neighbours as before.
        if (i > 0 && segmentModes[i - 1] == Byte) {
            segmentLengths[i - 1] += segmentLengths[i];
            removeSegment(i);
            --i;
        }
        if (i + 2 < segmentCount && segmentModes[i + 2] == Byte) {
            segmentLengths[i + 1] += segmentLengths[i + 2];
            removeSegment(i + 2);
        }
        segmentModes[i] = Byte;
        segmentLengths[i] += segmentLengths[i + 1];
        removeSegment(i + 1);
        // The larger Byte segment may now be worth joining with its left neighbour, which was
        // turned down earlier, so the scan steps back. It still ends, as each join removes a
        // segment.
        if (i > 0)
            --i;
    }
}

// Writes the value highest bit first and returns the position after it. A position of -1 is passed
// on, so a row of calls needs only one test at the end. Position 10 is the bit 0x20 of byte 1.
int QrEncoder::appendBits(int position, uint32_t value, int count)
{
    if (position < 0 || position + count > kMaxBits)
        return -1;
    for (int b = count - 1; b >= 0; --b, ++position) {
        if ((value >> b) & 1)
            dataCodewords[position >> 3] |= uint8_t(0x80 >> (position & 7));
    }
    return position;
}

void QrEncoder::pad()
{
    const int capacity = kVersions[version].data[level];
    int bits = bitCount;
    const int room = 8 * capacity - bits;
    // The terminator is four zero bits, or fewer when the symbol has less room left.
    bits += room < 4 ? room : 4;
    // The stream's bytes past its last bit are already zero.
    for (int i = (bits + 7) / 8, k = 0; i < capacity; ++i, ++k)
        dataCodewords[i] = k % 2 == 0 ? 0xEC : 0x11;
}

// Splits the data into blocks, divides each by the generator polynomial to get its error
// correction codewords, and interleaves the blocks in codewords. In version 5, level Q, there are
// four blocks, two of 15 and two of 16 data codewords, each with 18 for correction.
void QrEncoder::computeEcc()
{
    const uint8_t* g = kVersions[version].groups[level];
    const int n1 = g[0];
    const int n2 = g[3];
    const int blocks = n1 + n2;
    const int d1 = g[2];
    const int ecc = g[1] - g[2];
    const int dataTotal = kVersions[version].data[level];
    const uint8_t* gen = Generator(ecc);
    int offset = 0;
    for (int b = 0; b < blocks; ++b) {
        const int len = b < n1 ? d1 : g[5];
        // The zeros behind the data are the room in which the remainder builds up.
        std::memset(blockScratch, 0, sizeof blockScratch);
        std::memcpy(blockScratch, dataCodewords + offset, size_t(len));
        for (int i = 0; i < len; ++i) {
            const uint8_t coef = blockScratch[i];
            // A zero coefficient takes nothing off and has no logarithm to look up.
            if (!coef)
                continue;
            const int lc = kField.log[coef];
            for (int j = 0; j < ecc; ++j)
                blockScratch[i + 1 + j] ^= kField.exp[(lc + gen[j]) % 255];
        }
        // Codeword k of every block comes before codeword k + 1 of any: with four blocks, codeword
        // 3 of block 2 goes to 2 + 3 * 4 = 14.
        for (int k = 0; k < d1; ++k)
            codewords[b + k * blocks] = dataCodewords[offset + k];
        // The longer blocks' extra codeword follows all the shared ones, in the example at 60 and
        // 61, just before the correction codewords, which start at 62.
        if (len > d1)
            codewords[d1 * blocks + (b - n1)] = dataCodewords[offset + d1];
        for (int k = 0; k < ecc; ++k)
            codewords[dataTotal + b + k * blocks] = blockScratch[len + k];
        offset += len;
    }
}

// The fixed patterns must come first, since placeData recognises free modules by the missing
// kFunction flag.
void QrEncoder::buildMatrix()
{
    placeFunctionPatterns();
    placeData();
    if (mask < 0) {
        int best = INT_MAX;
        int chosen = 0;
        for (int p = 0; p < 8; ++p) {
            applyMask(p);
            // The format modules name the mask and count in the penalty, so they are rewritten
            // before each score.
            placeFormatInfo(p);
            const int score = penalty();
            // On equal scores the lower mask number wins.
            if (score < best) {
                best = score;
                chosen = p;
            }
        }
        mask = chosen;
    }
    // The last mask tried was 7, so the chosen one has to be applied again.
    applyMask(mask);
    placeFormatInfo(mask);
    const int w = 4 * version + 17;
    // Replaces the flags with plain 0 and 1. After this the masking steps can no longer run on the
    // matrix until placeFunctionPatterns has cleared it.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < w; ++y)
            at(x, y) = isDark(x, y) ? 1 : 0;
}

void QrEncoder::placeFunctionPatterns()
{
    const int w = 4 * version + 17;
    std::memset(modules, 0, sizeof modules);
    placeFinderPattern(0, 0);
    placeFinderPattern(w - 7, 0);
    placeFinderPattern(0, w - 7);
    // The light strips that separate the three finder patterns from the rest.
    for (int i = 0; i <= 7; ++i) {
        at(7, i) = kFunction;
        at(i, 7) = kFunction;
        at(w - 8, i) = kFunction;
        at(w - 8 + i, 7) = kFunction;
        at(i, w - 8) = kFunction;
        at(7, w - 8 + i) = kFunction;
    }
    for (int i = 0; i <= 8; ++i) {
        at(8, i) = kFunction;
        at(i, 8) = kFunction;
    }
    for (int i = 0; i < 8; ++i) {
        at(w - 8 + i, 8) = kFunction;
        at(8, w - 8 + i) = kFunction;
    }
    if (version >= 7)
        placeVersionInfo();
    const VersionRow& row = kVersions[version];
    int centres[7] = {6};
    const int count = 1 + row.alignCount;
    for (int i = 0; i < row.alignCount; ++i)
        centres[i + 1] = row.align[i];
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            if (!(at(centres[i], centres[j]) & kFunction))
                placeAlignmentPattern(centres[i], centres[j]);
    // Even positions are dark, which agrees with the alignment patterns on this line, whose
    // centres all have even coordinates.
    for (int i = 8; i <= w - 9; ++i) {
        const uint8_t v = kFunction | (i % 2 == 0 ? kFunctionDark : 0);
        at(i, 6) = v;
        at(6, i) = v;
    }
}

void QrEncoder::placeFinderPattern(int x, int y)
{
    for (int dy = 0; dy < 7; ++dy)
        for (int dx = 0; dx < 7; ++dx)
            at(x + dx, y + dy) = kFunction | ((kFinderRows[dy] >> (6 - dx)) & 1 ? kFunctionDark : 0);
}

// Appends the 12-bit remainder of a division by 0x1F25 to the version number: version 7 gives
// 0x7000, remainder 0xC94 and so 0x7C94. The 18 bits are written twice, mirrored, beside the upper
// right and the lower left finder pattern.
void QrEncoder::placeVersionInfo()
{
    const int w = 4 * version + 17;
    uint32_t rem = uint32_t(version) << 12;
    for (int b = 17; b >= 12; --b)
        if (rem & (1u << b))
            rem ^= 0x1F25u << (b - 12);
    const uint32_t bits = uint32_t(version) << 12 | rem;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j) {
            const uint8_t v = kFunction | ((bits >> (3 * i + j)) & 1 ? kFunctionDark : 0);
            at(i, w - 11 + j) = v;
            at(w - 11 + j, i) = v;
        }
}

void QrEncoder::placeAlignmentPattern(int cx, int cy)
{
    for (int dy = 0; dy < 5; ++dy)
        for (int dx = 0; dx < 5; ++dx)
            at(cx - 2 + dx, cy - 2 + dy) = kFunction | ((kAlignmentRows[dy] >> (4 - dx)) & 1 ? kFunctionDark : 0);
}

// Fills the free modules in pairs of columns from the right edge, going up and down in turn, with
// each codeword's highest bit first.
void QrEncoder::placeData()
{
    const int w = 4 * version + 17;
    const int total = codewordCount * 8;
    int bit = 0;
    for (int right = w - 1; right >= 1; right -= 2) {
        // Column 6 is the vertical timing line and belongs to no pair, so the pairs to its left
        // shift by one.
        if (right == 6)
            right = 5;
        // The width is a multiple of 4 plus 1, so the first pair, at w - 1, always runs upwards
        // and the next one down.
        const bool upward = ((right + 1) & 2) == 0;
        for (int v = 0; v < w; ++v) {
            const int y = upward ? w - 1 - v : v;
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                if (at(x, y) & kFunction)
                    continue;
                // Free modules left after the last codeword keep a zero bit, which is still masked
                // later.
                if (bit < total && (codewords[bit >> 3] >> (7 - (bit & 7))) & 1)
                    at(x, y) |= kDataBit;
                if (bit < total)
                    ++bit;
            }
        }
    }
}

// Works out the colour of every data module from its unmasked bit, so it can be called again with
// another pattern. x is the column and y the row; pattern 5, for instance, inverts where x * y is
// a multiple of 6.
void QrEncoder::applyMask(int pattern)
{
    const int w = 4 * version + 17;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < w; ++y) {
            uint8_t& m = at(x, y);
            if (m & kFunction)
                continue;
            bool invert;
            switch (pattern) {
            case 0: invert = (x + y) % 2 == 0; break;
            case 1: invert = y % 2 == 0; break;
            case 2: invert = x % 3 == 0; break;
            case 3: invert = (x + y) % 3 == 0; break;
            case 4: invert = (x / 3 + y / 2) % 2 == 0; break;
            case 5: invert = (x * y) % 2 + (x * y) % 3 == 0; break;
            case 6: invert = ((x * y) % 2 + (x * y) % 3) % 2 == 0; break;
            default: invert = ((x + y) % 2 + (x * y) % 3) % 2 == 0; break;
            }
            const bool data = (m & kDataBit) != 0;
            m = uint8_t((m & ~kMasked) | (data != invert ? kMasked : 0));
        }
    }
}

// Writes level and mask, followed by the 10-bit remainder of a division by 0x537, in two copies.
// Level L with mask 0 gives data 8, remainder 0x3D6 and 0x23D6, which the exclusive or turns into
// 0x77C4.
void QrEncoder::placeFormatInfo(int pattern)
{
    // Indexed in the order L, M, Q, H, as the tables are; the codes in the symbol are numbered
    // differently.
    static constexpr uint32_t kLevelBits[4] = {1, 0, 3, 2};
    const int w = 4 * version + 17;
    const uint32_t data = kLevelBits[level & 3] << 3 | uint32_t(pattern);
    uint32_t rem = data << 10;
    for (int b = 14; b >= 10; --b)
        if (rem & (1u << b))
            rem ^= 0x537u << (b - 10);
    const uint32_t bits = (data << 10 | rem) ^ 0x5412;
    auto put = [&](int x, int y, int i) { at(x, y) = kFunction | ((bits >> i) & 1 ? kFunctionDark : 0); };
    for (int i = 0; i <= 5; ++i)
        put(8, i, i);
    put(8, 7, 6);
    put(8, 8, 7);
    put(7, 8, 8);
    for (int i = 9; i <= 14; ++i)
        put(14 - i, 8, i);
    for (int i = 0; i <= 7; ++i)
        put(w - 1 - i, 8, i);
    for (int i = 8; i <= 14; ++i)
        put(8, w - 15 + i, i);
    // This module is dark in every symbol; the second copy ends just beside it, and the
    // reservation had left it light.
    at(8, w - 8) = kFunction | kFunctionDark;
}

// Scores how hard the masked matrix would be to read; lower is better. It reads only the colour
// flags, so format information and mask must be in place.
int QrEncoder::penalty() const
{
    const int w = 4 * version + 17;
    int score = 0;
    // One line of modules, step apart: runs (a run scores 3 on reaching 5 and 1 for
    // each module beyond), and the finder-like 1011101 with four light modules (or the
    // border) on at least one side and one on the other. The window holds positions
    // k-4 to k+10 of a candidate at k, outside counting light.
    auto line = [w](const uint8_t* p, int step) {
        int lineScore = 0;
        int run = 0;
        // Neither 0 nor 1, so the first module always starts a new run.
        uint32_t last = 2;
        uint32_t window = 0;
        for (int k = 0; k < w; ++k) {
            const uint32_t d = (p[k * step] & 0x11) != 0;
            run = (d == last) * run + 1;
            last = d;
            // A run of seven scores 3 on its fifth module and 1 each on the sixth and seventh, 5
            // in all.
            lineScore += (run == 5) * 3 + (run > 5);
            window = ((window << 1) | d) & 0x7FFF;
            // The candidate fills bits 10 to 4 of the window. 0x7FF8 asks for four light modules
            // before it and one after, 0x0FFF for one before and four after; k >= 10 keeps its
            // start inside the line.
            lineScore += 40 * (k >= 10 && ((window & 0x7FF8) == 0x5D0 || (window & 0x0FFF) == 0x5D0));
        }
        // Candidates near the end: the rest of their window lies outside.
        for (int k = w; k < w + 4; ++k) {
            window = (window << 1) & 0x7FFF;
            // Allows only candidates that lie wholly inside the line, which is why four extra
            // steps are enough.
            lineScore += 40 * (k - 10 + 7 <= w && ((window & 0x7FF8) == 0x5D0 || (window & 0x0FFF) == 0x5D0));
        }
        return lineScore;
    };
    for (int i = 0; i < w; ++i) {
        // Modules are stored column by column, so a column is walked in steps of 1 and a row in
        // steps of kMaxWidth.
        score += line(modules + i * kMaxWidth, 1);  // column i
        score += line(modules + i, kMaxWidth);       // row i
    }
    int darkCount = 0;
    for (int x = 0; x < w; ++x) {
        const uint8_t* c = modules + x * kMaxWidth;
        for (int y = 0; y < w; ++y)
            darkCount += (c[y] & 0x11) != 0;
    }
    int blocks = 0;
    for (int x = 0; x + 1 < w; ++x) {
        const uint8_t* c0 = modules + x * kMaxWidth;
        const uint8_t* c1 = c0 + kMaxWidth;
        for (int y = 0; y + 1 < w; ++y) {
            const bool a = (c0[y] & 0x11) != 0;
            const bool b = (c0[y + 1] & 0x11) != 0;
            const bool c = (c1[y] & 0x11) != 0;
            const bool d = (c1[y + 1] & 0x11) != 0;
            // Overlapping squares all count: a 3 by 3 area of one colour holds four of them and
            // adds 12.
            blocks += (a == b) & (a == c) & (a == d);
        }
    }
    score += 3 * blocks;
    const int p = 100 * darkCount / (w * w);
    const int off = p > 50 ? p - 50 : 50 - p;
    // Ten points for each full five percent away from half dark: 43 percent is 7 off and scores
    // 10.
    score += 10 * (off / 5);
    return score;
}
