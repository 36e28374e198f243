// The interface of the test server's objects. Outside an anonymous namespace
// on purpose: a caller that saw no implementation of an internal interface
// could call its pure function directly.
#ifndef TREVALO_PLATFORM_COM_TESTS_TEST_SERVER_H_
#define TREVALO_PLATFORM_COM_TESTS_TEST_SERVER_H_

#include "platform/class_factory.h"

namespace comtest {

class ITestValue : public platform::IUnknown {
 public:
  static constexpr platform::IID kIid = {0x5E1F0001, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
  virtual int Value() = 0;
};

inline constexpr platform::CLSID kTestClsid = {0x5E1F0000, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace comtest

#endif  // TREVALO_PLATFORM_COM_TESTS_TEST_SERVER_H_
