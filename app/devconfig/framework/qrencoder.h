#pragma once

// A QR Code (model 2) encoder with all its storage inside the object: an encode
// allocates nothing, and one object serves any number of calls from one thread.
#include <cstdint>

class QrEncoder
{
public:
    static constexpr int kMaxWidth = 177;
    static constexpr int kMaxDataCodewords = 2956;
    static constexpr int kMaxCodewords = 3706;
    static constexpr int kMaxBlock = 153;
    static constexpr int kMaxBits = kMaxDataCodewords * 8;
    static constexpr int kMaxSegments = kMaxDataCodewords;

    enum Mode : uint8_t { Numeric = 0, Alphanumeric = 1, Byte = 2, Kanji = 3 };

    // level 0 L, 1 M, 2 Q, 3 H; version 0 picks the smallest that holds the text,
    // 1 to 40 asks for that one (a larger one only with allowLarger); mask -1 picks
    // the pattern with the lowest penalty; length 0 or less runs to the first NUL.
    // True when a symbol was made: version, width, mask and modules then hold it.
    bool encode(int level, int version, bool allowLarger, int mask, const char* text, int length);

    // The module of column x and row y after a successful encode: 1 dark, 0 light.
    bool dark(int x, int y) const { return modules[x * kMaxWidth + y] != 0; }

    int32_t level;
    int32_t version;
    int32_t mask;
    int32_t width;
    uint8_t modules[kMaxWidth * kMaxWidth];

    // The steps of an encode, open to the tests that check each rule on its own.
    int32_t bitCount;
    uint8_t dataCodewords[kMaxDataCodewords];
    int32_t segmentCount;
    uint8_t segmentModes[kMaxSegments];
    int32_t segmentLengths[kMaxSegments];
    int32_t codewordCount;
    uint8_t codewords[kMaxCodewords];
    uint8_t blockScratch[kMaxBlock];

    // Version class 0 (1-9), 1 (10-26) or 2 (27-40) of a version.
    static int versionClass(int version);
    static int dataCapacity(int version, int level);
    static int segmentBits(int mode, int length, int versionClass);
    // The penalty score of the matrix as it stands, any module with 0x11 set dark.
    int penalty() const;

private:
    int findVersion(const uint8_t* text, int length, int requested, bool allowLarger);
    void encodeSegments(const uint8_t* text, int length, int versionClass);
    void classify(const uint8_t* text, int length);
    void mergeNumericAlphanumeric(int versionClass);
    void mergeBytes(int versionClass);
    void removeSegment(int index);
    int appendBits(int position, uint32_t value, int count);
    void pad();
    void computeEcc();
    void buildMatrix();
    void placeFunctionPatterns();
    void placeFinderPattern(int x, int y);
    void placeVersionInfo();
    void placeAlignmentPattern(int cx, int cy);
    void placeData();
    void applyMask(int pattern);
    void placeFormatInfo(int pattern);

    uint8_t& at(int x, int y) { return modules[x * kMaxWidth + y]; }
    uint8_t at(int x, int y) const { return modules[x * kMaxWidth + y]; }
    bool isDark(int x, int y) const { return (at(x, y) & 0x11) != 0; }
};
