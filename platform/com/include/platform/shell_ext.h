// The shell's property sheet extension interfaces: a host creates an
// extension's class, initialises it with the selection (a data object) and
// asks it for property pages.
//
// Slot order (the tables a host built elsewhere calls into):
//   IShellExtInit:      0 QueryInterface, 1 AddRef, 2 Release, 3 Initialize
//   IShellPropSheetExt: 0 QueryInterface, 1 AddRef, 2 Release, 3 AddPages,
//                       4 ReplacePage
#ifndef TREVALO_PLATFORM_SHELL_EXT_H_
#define TREVALO_PLATFORM_SHELL_EXT_H_

#include "platform/com.h"
#include "platform/data_object.h"
#include "platform/property_sheet.h"
#include "platform/registry.h"

namespace platform {

// A shell folder's item list: never looked into here.
struct ITEMIDLIST;

// {000214E8-0000-0000-C000-000000000046}
class IShellExtInit : public IUnknown {
 public:
  static constexpr IID kIid = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // folder, selection and key may each be null.
  virtual HRESULT Initialize(const ITEMIDLIST* folder, IDataObject* selection, HKEY key) = 0;
};

// {000214E9-0000-0000-C000-000000000046}
class IShellPropSheetExt : public IUnknown {
 public:
  static constexpr IID kIid = {0x000214E9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // Hands each page the extension makes to add with param. S_OK, or S_FALSE
  // when it has no page for the selection.
  virtual HRESULT AddPages(LPFNADDPROPSHEETPAGE add, LPARAM param) = 0;
  // Offers a page in place of the host's page page_id.
  virtual HRESULT ReplacePage(UINT page_id, LPFNADDPROPSHEETPAGE replace, LPARAM param) = 0;
};

}  // namespace platform

#endif  // TREVALO_PLATFORM_SHELL_EXT_H_
