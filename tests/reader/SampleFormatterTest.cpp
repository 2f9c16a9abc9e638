#include "reader/SampleFormatter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct FormatCase {
  std::string label;
  std::string payload;
  std::string text;  // the escaped payload after the stamp and TAB
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.label; }

class SampleFormatterTest : public ::testing::TestWithParam<FormatCase> {};

RTC::TimedString sampleOf(const std::string& payload, CORBA::ULong sec, CORBA::ULong nsec) {
  RTC::TimedString sample;
  sample.tm.sec = sec;
  sample.tm.nsec = nsec;
  sample.data = payload.c_str();
  return sample;
}

TEST_P(SampleFormatterTest, TextEscapesAndRawKeepsBytes) {
  const FormatCase& c = GetParam();
  RTC::TimedString sample = sampleOf(c.payload, 1700000000, 5000);
  EXPECT_EQ(reader::formatSample(sample, reader::Format::TEXT),
            "1700000000.000005000\t" + c.text + "\n");
  EXPECT_EQ(reader::formatSample(sample, reader::Format::RAW), c.payload + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, SampleFormatterTest,
    ::testing::Values(FormatCase{"empty", "", ""},
                      FormatCase{"plain", "hello world", "hello world"},
                      FormatCase{"backslash", "a\\b", "a\\\\b"},
                      FormatCase{"newline_cr_tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
                      FormatCase{"other_controls", std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f"},
                      FormatCase{"utf8_unchanged", "z\xc3\xa4h", "z\xc3\xa4h"},
                      FormatCase{"high_bytes_not_utf8", "\x80\xff\xfe", "\x80\xff\xfe"}),
    [](const auto& info) { return info.param.label; });

TEST(SampleFormatter, NanosecondsHaveNineDigits) {
  EXPECT_EQ(reader::formatSample(sampleOf("x", 0, 999999000), reader::Format::TEXT),
            "0.999999000\tx\n");
  EXPECT_EQ(reader::formatSample(sampleOf("x", 4294967295u, 0), reader::Format::TEXT),
            "4294967295.000000000\tx\n");
}

}  // namespace
