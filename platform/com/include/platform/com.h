// COM's object model: IUnknown with atomic reference counts, interface
// identifiers, and per-thread initialisation.
//
// An interface pointer handed out by QueryInterface or a factory carries one
// reference that its receiver gives back with Release. Interfaces are
// abstract classes deriving from IUnknown; objects of our own derive from
// ComObject<...> below.
//
// An interface's table of functions is its slots in declaration order,
// IUnknown's three first, as a caller built by another compiler (or in C)
// indexes it. So no interface declares a virtual destructor, which would
// take slots of its own: objects are destroyed by their own Release, and
// ComObject's destructor is virtual, placed after every interface slot.
#ifndef TREVALO_PLATFORM_COM_H_
#define TREVALO_PLATFORM_COM_H_

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/guid.h"
#include "platform/hresult.h"

namespace platform {

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
 public:
  // S_OK and *object set (with one reference) when the object has the
  // interface; E_NOINTERFACE and *object null otherwise; E_POINTER for null.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // not virtual: see above
};

// The interface identifier of an interface type: each interface declares
//   static constexpr IID kIid = {...};
template <typename Interface>
constexpr const IID& IidOf() {
  return Interface::kIid;
}

// Reference counting for an object of our own that implements Interfaces.
// Starts with one reference, owned by whoever created it; the object
// deletes itself when the last reference goes.
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      ((iid == IidOf<Interfaces>() ? (*object = static_cast<Interfaces*>(this), true) : false) || ...);
    }
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  template <typename T, typename...>
  struct FirstOf {
    using type = T;
  };
  using First = typename FirstOf<Interfaces...>::type;
  std::atomic<uint32_t> refs_{1};
};

// Holds one reference to an interface; releases it when it goes away.
template <typename T>
class ComPtr final {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  // Takes over a reference the caller owns.
  static ComPtr Adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  void Reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what was held first.
  T** Receive() {
    Reset();
    return &p_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

 private:
  T* p_ = nullptr;
};

// clang-format off
inline constexpr uint32_t COINIT_MULTITHREADED     = 0x0;
inline constexpr uint32_t COINIT_APARTMENTTHREADED = 0x2;
inline constexpr uint32_t COINIT_DISABLE_OLE1DDE   = 0x4;
// clang-format on

// Counted per thread: S_OK on the thread's first call, S_FALSE on further
// ones; RPC_E_CHANGED_MODE when the apartment model differs from the first
// call's (that call does not count). Every successful call (S_OK or S_FALSE)
// is paired with one CoUninitialize.
HRESULT CoInitializeEx(void* reserved, uint32_t flags);
void CoUninitialize();
// Whether the calling thread has initialised COM (for checks in callers).
bool CoIsInitialized();

}  // namespace platform

#endif  // TREVALO_PLATFORM_COM_H_
