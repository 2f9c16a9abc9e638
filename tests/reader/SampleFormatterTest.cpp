/*
 * Checks how reader::formatSample turns a stamped sample into one line: TEXT gives the stamp, a
 * TAB and the escaped payload, RAW the payload alone, and both end in a newline. Small builders
 * make a FormatCase for each payload, all with the same stamp, and the parameterised test sends
 * each case through both forms. Holding the samples in a std::variant lets one table mix four
 * types, which format() unpacks again. Two plain tests cover the width of the nanoseconds and the
 * exactness of printed doubles.
 */
#include "reader/SampleFormatter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace {

using Sample =
    std::variant<RTC::TimedString, RTC::TimedLong, RTC::TimedDouble, RTC::TimedOctetSeq>;

// The label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct FormatCase {
  std::string label;
  Sample sample;     // stamped 1700000000.000005000
  std::string text;  // what TEXT prints after the stamp and TAB
  std::string raw;   // what RAW prints before the newline
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.label; }

// Sets only the stamp and leaves data to the caller. Timed appears in no argument, so each call
// has to name it.
template <class Timed>
Timed stamped(CORBA::ULong sec, CORBA::ULong nsec) {
  Timed sample;
  sample.tm.sec = sec;
  sample.tm.nsec = nsec;
  return sample;
}

RTC::TimedString stringSample(const std::string& payload, CORBA::ULong sec, CORBA::ULong nsec) {
  RTC::TimedString sample = stamped<RTC::TimedString>(sec, nsec);
  // Assigning a const char pointer makes the CORBA string copy the text. It ends at the first NUL,
  // so payloads containing one are tested with octetCase() instead.
  sample.data = payload.c_str();
  return sample;
}

constexpr CORBA::ULong kSec = 1700000000;
// Fewer than nine digits, so the expected "000005000" shows that the fraction is padded on the
// left.
constexpr CORBA::ULong kNsec = 5000;

FormatCase stringCase(std::string label, const std::string& payload, std::string text) {
  return {std::move(label), stringSample(payload, kSec, kNsec), std::move(text), payload};
}

// Digits and a sign need no escaping, so one text serves for both forms.
FormatCase longCase(std::string label, CORBA::Long value, const std::string& text) {
  RTC::TimedLong sample = stamped<RTC::TimedLong>(kSec, kNsec);
  sample.data = value;
  return {std::move(label), sample, text, text};
}

RTC::TimedDouble doubleSample(double value) {
  RTC::TimedDouble sample = stamped<RTC::TimedDouble>(kSec, kNsec);
  sample.data = value;
  return sample;
}

FormatCase doubleCase(std::string label, double value, const std::string& text) {
  return {std::move(label), doubleSample(value), text, text};
}

FormatCase octetCase(std::string label, const std::string& bytes, std::string text) {
  RTC::TimedOctetSeq sample = stamped<RTC::TimedOctetSeq>(kSec, kNsec);
  // The length has to be set first, since elements of a CORBA sequence may be accessed only below
  // its current length.
  sample.data.length(static_cast<CORBA::ULong>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    sample.data[static_cast<CORBA::ULong>(i)] = static_cast<CORBA::Octet>(bytes[i]);
  }
  return {std::move(label), sample, std::move(text), bytes};
}

std::string format(const Sample& sample, reader::Format how) {
  return std::visit([how](const auto& typed) { return reader::formatSample(typed, how); },
                    sample);
}

class SampleFormatterTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SampleFormatterTest, TextEscapesAndRawKeepsBytes) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(format(c.sample, reader::Format::TEXT), "1700000000.000005000\t" + c.text + "\n");
  EXPECT_EQ(format(c.sample, reader::Format::RAW), c.raw + "\n");
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Payloads, SampleFormatterTest,
    ::testing::Values(
        stringCase("empty", "", ""), stringCase("plain", "hello world", "hello world"),
        stringCase("backslash", "a\\b", "a\\\\b"),
        stringCase("newline_cr_tab", "a\nb\rc\td", "a\\nb\\rc\\td"),
        stringCase("other_controls", std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f"),
        stringCase("utf8_unchanged", "z\xc3\xa4h", "z\xc3\xa4h"),
        stringCase("high_bytes_not_utf8", "\x80\xff\xfe", "\x80\xff\xfe"),
        longCase("long_zero", 0, "0"), longCase("long_minus_one", -1, "-1"),
        longCase("long_min", INT32_MIN, "-2147483648"),
        longCase("long_max", INT32_MAX, "2147483647"),
        doubleCase("double_zero", 0.0, "0"), doubleCase("double_minus_zero", -0.0, "-0"),
        doubleCase("double_one", 1.0, "1"), doubleCase("double_hundred", 100.0, "100"),
        doubleCase("double_tenth", 0.1, "0.1"),
        doubleCase("double_sum_not_three_tenths", 0.1 + 0.2, "0.30000000000000004"),
        doubleCase("double_negative", -2.5, "-2.5"),
        doubleCase("double_large_exponent", 1e21, "1e+21"),
        doubleCase("double_subnormal", 1e-310, "1e-310"),
        doubleCase("double_smallest_subnormal", std::numeric_limits<double>::denorm_min(),
                   "5e-324"),
        doubleCase("double_min_normal", DBL_MIN, "2.2250738585072014e-308"),
        doubleCase("double_max", DBL_MAX, "1.7976931348623157e+308"),
        doubleCase("double_lowest", -DBL_MAX, "-1.7976931348623157e+308"),
        doubleCase("double_inf", kInf, "inf"), doubleCase("double_minus_inf", -kInf, "-inf"),
        doubleCase("double_nan", kNan, "nan"),
        doubleCase("double_negative_nan", std::copysign(kNan, -1.0), "nan"),
        octetCase("octets_empty", "", ""), octetCase("octets_plain", "abc", "abc"),
        octetCase("octets_nul", std::string("a\0b\0", 4), "a\\x00b\\x00"),
        octetCase("octets_cr_lf", "\r\n", "\\r\\n"),
        octetCase("octets_controls", std::string("\x01\x1f\x7f\\\t", 5),
                  "\\x01\\x1f\\x7f\\\\\\t"),
        octetCase("octets_high_bytes", "\x80\x9f\xa0\xfe\xff", "\x80\x9f\xa0\xfe\xff")),
    [](const auto& info) { return info.param.label; });

TEST(SampleFormatter, NanosecondsHaveNineDigits) {
  EXPECT_EQ(reader::formatSample(stringSample("x", 0, 999999000), reader::Format::TEXT),
            "0.999999000\tx\n");
  // The largest second that fits 32 unsigned bits; printed as a signed number it would come out as
  // -1.
  EXPECT_EQ(reader::formatSample(stringSample("x", 4294967295u, 0), reader::Format::TEXT),
            "4294967295.000000000\tx\n");
}

// Comparing bits tells -0.0 from 0.0, which == calls equal, so a lost sign is noticed.
std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Edge values, and doubles of random bit patterns from every exponent (NaNs left out: their
// text is "nan" whatever their bits).
std::vector<double> roundTripValues() {
  std::vector<double> values = {
      0.0,  -0.0,  0.1,  1.0 / 3.0, 1e-310, 5e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 1e21, 1e22,
      kInf, -kInf, std::nextafter(1.0, 2.0), std::nextafter(DBL_MIN, 0.0)};
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(20240521);
  // The limit includes the 15 edge values, so 19985 random ones follow; a NaN is skipped and
  // another number drawn in its place.
  while (values.size() < 20000) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    if (!std::isnan(value)) values.push_back(value);
  }
  return values;
}

TEST(SampleFormatter, DoubleTextReadsBackAsTheSameBits) {
  for (const double value : roundTripValues()) {
    // RAW has no stamp in front, so the line without its newline is just the number.
    const std::string line = reader::formatSample(doubleSample(value), reader::Format::RAW);
    ASSERT_EQ(line.back(), '\n');
    const std::string text = line.substr(0, line.size() - 1);
    char* end = nullptr;
    const double readBack = std::strtod(text.c_str(), &end);
    // strtod() stops at the first character it cannot use, so anything left after the number shows
    // here. It also reads "inf" and "-inf".
    ASSERT_EQ(end, text.c_str() + text.size()) << text;
    // The ASSERT form ends the test at the first mismatch instead of reporting up to 20000 of
    // them.
    ASSERT_EQ(bitsOf(readBack), bitsOf(value)) << text;
  }
}

}  // namespace
