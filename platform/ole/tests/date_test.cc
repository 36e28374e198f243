/*
 * Tests of the locale date functions against set environment variables: a fixture saves LC_ALL,
 * LC_TIME and LANG before each test and restores them after it, and Use sets the three for one
 * case. The tests cover which variable chooses the locale, how each locale's day/month order and
 * written forms are read, which texts are refused, and whether the written short form reads back
 * to the same day.
 */
#include "platform/ole_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using platform::CalendarDate;
using platform::ReadLocaleDate;
using platform::WriteLocaleShortDate;

// Sets the date locale for one test and puts the environment back after it.
class DateLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // Kept as an optional so that TearDown can tell an unset variable from one set to empty, and
      // can restore each as it was.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      // saved_ was filled in kVariables order, so index i pairs each name with its saved value.
      if (saved_[i]) setenv(kVariables[i], saved_[i]->c_str(), 1);
      else unsetenv(kVariables[i]);
    }
  }
  // A variable passed as null is unset rather than left over from the previous case, so each
  // case's locale depends only on its own arguments.
  static void Use(const char* lc_all, const char* lc_time = nullptr, const char* lang = nullptr) {
    auto set = [](const char* name, const char* value) {
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    };
    set("LC_ALL", lc_all);
    set("LC_TIME", lc_time);
    set("LANG", lang);
  }

 private:
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_TIME", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(DateLocale, LocaleComesFromTheFirstVariableSet) {
  struct Case {
    const char* lc_all;
    const char* lc_time;
    const char* lang;
    std::string_view expected;
  };
  // "C.UTF-8" loses its code set and becomes "C", which gives en_US. With "POSIX" in LC_ALL, the
  // de_DE in LANG is never consulted, because the first variable that is set decides even when it
  // maps to the default.
  const Case kCases[] = {
      {"de_DE.UTF-8", "en_US", "fr_FR", "de_DE"},
      {nullptr, "en_GB.ISO-8859-1", "de_DE", "en_GB"},
      {"", "", "fr_FR@euro", "fr_FR"},  // empty values do not count
      {nullptr, nullptr, nullptr, "en_US"},
      {"C", nullptr, nullptr, "en_US"},
      {"POSIX", nullptr, "de_DE", "en_US"},
      {"C.UTF-8", nullptr, nullptr, "en_US"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    Use(c.lc_all, c.lc_time, c.lang);
    EXPECT_EQ(platform::UserDateLocale(), c.expected);
  }
}

TEST_F(DateLocale, ReadsDatesInTheLocalesOrder) {
  struct Case {
    const char* locale;
    std::string_view text;
    CalendarDate expected;
  };
  // 2/1/29 and 2/1/30 sit on either side of the edge of the two-digit window, so they read as 2029
  // and 1930.
  const Case kCases[] = {
      {"en_US", "1/2/1998", {1998, 1, 2}},
      {"de_DE", "1/2/1998", {1998, 2, 1}},
      {"en_GB", "1/2/1998", {1998, 2, 1}},
      {"de_DE", "01.02.1998", {1998, 2, 1}},
      {"en_US", "12-31-1998", {1998, 12, 31}},
      {"en_US", "  2/1/98  ", {1998, 2, 1}},
      {"en_US", "2/1/29", {2029, 2, 1}},  // two-digit years: 1930 to 2029
      {"en_US", "2/1/30", {1930, 2, 1}},
      {"de_DE", "1998-02-01", {1998, 2, 1}},  // four digits first: year-month-day
      {"en_US", "1998/2/1", {1998, 2, 1}},
      {"en_US", "2/29/2000", {2000, 2, 29}},
      // A time part is allowed and dropped.
      {"en_US", "2/1/1998 10:30", {1998, 2, 1}},
      {"en_US", "2/1/1998, 10:30:15 PM", {1998, 2, 1}},
      {"de_DE", "01.02.1998 23:59:59", {1998, 2, 1}},
      // The locale's written forms.
      {"en_US", "Feb 1, 1998", {1998, 2, 1}},
      {"en_US", "February 1, 1998 8:15 am", {1998, 2, 1}},
      {"de_DE", "1. Februar 1998", {1998, 2, 1}},
      {"de_DE", "01.02.98", {1998, 2, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::string(c.text));
    Use(c.locale);
    std::optional<CalendarDate> date = ReadLocaleDate(c.text);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(*date, c.expected);
  }
}

TEST_F(DateLocale, RejectsWhatIsNotADay) {
  struct Case {
    const char* locale;
    std::string_view text;
  };
  // 13/1/1998 and 1/13/1998 both put 13 in the month slot, once in month-first order and once in
  // day-first order. 2/29/1900 fails because 1900 divides by 100 but not by 400.
  const Case kCases[] = {
      {"en_US", "not a date"},
      {"en_US", ""},
      {"en_US", "   "},
      {"en_US", "2/30/1998"},   // no 30 February
      {"en_US", "2/29/1900"},   // 1900 was no leap year
      {"en_US", "13/1/1998"},   // month 13 in month-first order
      {"de_DE", "1/13/1998"},   // month 13 in day-first order
      {"en_US", "0/1/1998"},
      {"en_US", "1/2"},
      {"en_US", "1/2/1998/4"},
      {"en_US", "1/2-1998"},    // mixed separators
      {"en_US", "1/2/12345"},
      {"en_US", "1/2/1998 25:00"},
      {"en_US", "1/2/1998 10:61"},
      {"en_US", "1/2/1998 13:00 PM"},
      {"en_US", "1/2/1998 tomorrow"},
      {"en_US", "1/2/1998x"},
      {"en_US", "Feb 30, 1998"},
      {"en_US", "1/2/0050"},  // before the year 100
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " [" + std::string(c.text) + "]");
    Use(c.locale);
    EXPECT_FALSE(ReadLocaleDate(c.text).has_value());
  }
}

TEST_F(DateLocale, WritesTheShortFormThatReadsBack) {
  struct Case {
    const char* locale;
    CalendarDate date;
    std::string_view expected;
  };
  const Case kCases[] = {
      {"en_US", {1998, 2, 1}, "2/1/98"},
      {"de_DE", {1998, 2, 1}, "01.02.98"},
      {"en_GB", {1998, 2, 1}, "01/02/1998"},
      {"en_US", {2024, 12, 31}, "12/31/24"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    Use(c.locale);
    std::string text = WriteLocaleShortDate(c.date);
    EXPECT_EQ(text, c.expected);
    // The two-digit years 98 and 24 read back as 1998 and 2024 through the 1930 to 2029 window, so
    // each written text yields the date it was written from.
    EXPECT_EQ(ReadLocaleDate(text), std::optional<CalendarDate>(c.date));
  }
}

}  // namespace
