// A bound directory object: IADs with its property cache, IDirectoryObject
// and IDirectorySearch on one LDAP entry.
#include <algorithm>
#include <cstring>

#include "adsi_internal.h"
#include "platform/codepage.h"

namespace platform {

// A search's rows, fetched whole when it runs.
struct AdsSearch {
  // The entry's DN and its attributes, looked up by folded name, each holding the name as sent and
  // the raw values.
  struct Row {
    std::string dn;
    std::map<std::string, std::pair<std::string, adsi::Values>> attributes;
  };
  std::vector<Row> rows;
  // -1 means before the first row; GetNextRow moves it forward and never past rows.size().
  long current = -1;
  // Once set, GetNextRow reports no more rows, but the rows stay in memory until the handle is
  // closed.
  bool abandoned = false;
};

namespace adsi {
namespace {

// A null string becomes an empty one.
std::string Narrow(const OLECHAR* text) {
  return text == nullptr ? "" : Utf16ToUtf8(std::u16string_view(text));
}

HRESULT ReturnString(const std::string& utf8, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocStringUtf8(utf8);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

struct MessageFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
using MessagePtr = std::unique_ptr<LDAPMessage, MessageFree>;

// The LDAP modification for an ADS_ATTR_* or ADS_PROPERTY_* code (they agree).
bool ModOp(uint32_t control, int* op) {
  switch (control) {
    // CLEAR and DELETE both map to a delete: CLEAR goes with no values and removes the whole
    // attribute, while DELETE removes only the values given.
    case ADS_ATTR_CLEAR: *op = LDAP_MOD_DELETE; return true;
    case ADS_ATTR_UPDATE: *op = LDAP_MOD_REPLACE; return true;
    case ADS_ATTR_APPEND: *op = LDAP_MOD_ADD; return true;
    case ADS_ATTR_DELETE: *op = LDAP_MOD_DELETE; return true;
    default: return false;
  }
}

// The object keeps a shared connection, a property cache with the changes made by Put and PutEx
// laid over it, and the searches it owns, which its handles point into.
class DirectoryObject final : public ComObject<IADs, IDirectoryObject, IDirectorySearch> {
 public:
  DirectoryObject(std::shared_ptr<Connection> connection, Path path)
      : connection_(std::move(connection)), path_(std::move(path)) {}

  // Checks that the entry exists, as a bind does.
  HRESULT Verify() {
    // A base-scope search with no row target; it fails when the entry is missing or cannot be
    // read.
    const char* attrs[] = {"objectClass", nullptr};
    return Search(path_.dn, LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0, nullptr);
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    // IDispatch is answered through the IADs base, the same pointer CreateDSObject hands out.
    if (object != nullptr && iid == IDispatch::kIid) {
      *object = static_cast<IDispatch*>(static_cast<IADs*>(this));
      AddRef();
      return S_OK;
    }
    return ComObject::QueryInterface(iid, object);
  }

  // ---- IADs ----
  HRESULT get_Name(BSTR* name) override {
    if (path_.root_dse) return ReturnString("RootDSE", name);
    std::string rdn;
    // "CN=user,DC=example" gives "CN=user"; a DN that does not parse fails.
    if (!FirstRdn(path_.dn, &rdn)) return E_ADS_BAD_PATHNAME;
    return ReturnString(rdn, name);
  }

  HRESULT get_Class(BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    const Values* classes = nullptr;
    HRESULT hr = Lookup("objectClass", &classes);
    if (FAILED(hr)) return hr;
    // Lookup loads the whole entry on a miss; the last objectClass value is reported as the class.
    return ReturnString(classes->back(), name);
  }

  HRESULT get_Parent(BSTR* path) override {
    std::string parent;
    // The root DSE, an unparsable DN and a top-level DN all report "LDAP:" as their parent.
    if (path_.root_dse || !ParentDn(path_.dn, &parent) || parent.empty()) return ReturnString("LDAP:", path);
    return ReturnString(FormatPath(path_.server, parent, false), path);
  }

  HRESULT get_ADsPath(BSTR* path) override { return ReturnString(FormatPath(path_.server, path_.dn, path_.root_dse), path); }

  HRESULT GetInfo() override { return Load({}); }

  HRESULT GetInfoEx(VARIANT names, int32_t) override {
    Values list;
    HRESULT hr = VariantToValues(names, &list);
    if (FAILED(hr)) return hr;
    // An empty list is refused, so GetInfoEx never reloads everything.
    if (list.empty()) return E_ADS_BAD_PARAMETER;
    return Load(list);
  }

  HRESULT SetInfo() override {
    // With nothing pending, no request goes to the server.
    if (pending_.empty()) return S_OK;
    ModList mods;
    // Every pending change goes into one modify, in the order it was made.
    for (const Change& c : pending_) mods.Add(c.op, c.name, c.values);
    int rc;
    {
      std::lock_guard<std::mutex> lock(connection_->mu());
      rc = ldap_modify_ext_s(connection_->ld(), path_.dn.c_str(), mods.get(), nullptr, nullptr);
    }
    if (rc != LDAP_SUCCESS) return LdapResultToHresult(rc);
    // Changes are dropped only after the server accepts them; on failure they stay pending and the
    // cache still shows them, so SetInfo can be retried.
    pending_.clear();
    return S_OK;
  }

  HRESULT Get(const OLECHAR* name, VARIANT* value) override { return GetValues(name, value, false); }
  HRESULT GetEx(const OLECHAR* name, VARIANT* value) override { return GetValues(name, value, true); }

  HRESULT Put(const OLECHAR* name, VARIANT value) override {
    return PutEx(ADS_PROPERTY_UPDATE, name, value);
  }

  HRESULT PutEx(int32_t control, const OLECHAR* name, VARIANT value) override {
    if (name == nullptr || *name == 0) return E_ADS_BAD_PARAMETER;
    Change change;
    change.name = Narrow(name);
    if (!ModOp(static_cast<uint32_t>(control), &change.op)) return E_ADS_BAD_PARAMETER;
    // A clear carries no values; every other operation needs at least one value.
    if (control != ADS_PROPERTY_CLEAR) {
      HRESULT hr = VariantToValues(value, &change.values);
      if (FAILED(hr)) return hr;
      if (change.values.empty()) return E_ADS_BAD_PARAMETER;
    }
    // The cache takes the change at once, so Get sees it before SetInfo sends it.
    ApplyToCache(change);
    pending_.push_back(std::move(change));
    return S_OK;
  }

  // ---- IDirectoryObject ----
  HRESULT CreateDSObject(const OLECHAR* rdn, const ADS_ATTR_INFO* attributes, uint32_t count,
                         IDispatch** object) override {
    if (object != nullptr) *object = nullptr;
    // The root DSE cannot have children.
    if (rdn == nullptr || *rdn == 0 || path_.root_dse || (count > 0 && attributes == nullptr))
      return E_ADS_BAD_PARAMETER;
    ModList mods;
    for (uint32_t i = 0; i < count; ++i) {
      Values values;
      HRESULT hr = AdsValuesToValues(attributes[i].pADsValues, attributes[i].dwNumValues, &values);
      if (FAILED(hr)) return hr;
      if (attributes[i].pszAttrName == nullptr) return E_ADS_BAD_PARAMETER;
      mods.Add(LDAP_MOD_ADD, Narrow(attributes[i].pszAttrName), values);
    }
    // "CN=new" under "OU=x,DC=y" gives "CN=new,OU=x,DC=y".
    std::string dn = Narrow(rdn) + "," + path_.dn;
    int rc;
    {
      std::lock_guard<std::mutex> lock(connection_->mu());
      rc = ldap_add_ext_s(connection_->ld(), dn.c_str(), mods.get(), nullptr, nullptr);
    }
    if (rc != LDAP_SUCCESS) return LdapResultToHresult(rc);
    if (object != nullptr) {
      // The child shares this connection and starts with an empty cache; no search checks that it
      // exists.
      auto* child = new DirectoryObject(connection_, Path{path_.server, dn, false});
      *object = static_cast<IDispatch*>(static_cast<IADs*>(child));  // takes the creation reference
    }
    return S_OK;
  }

  HRESULT DeleteDSObject(const OLECHAR* rdn) override {
    if (rdn == nullptr || *rdn == 0 || path_.root_dse) return E_ADS_BAD_PARAMETER;
    std::string dn = Narrow(rdn) + "," + path_.dn;
    std::lock_guard<std::mutex> lock(connection_->mu());
    return LdapResultToHresult(ldap_delete_ext_s(connection_->ld(), dn.c_str(), nullptr, nullptr));
  }

  HRESULT SetObjectAttributes(const ADS_ATTR_INFO* attributes, uint32_t count, uint32_t* modified) override {
    if (modified != nullptr) *modified = 0;
    // Unlike CreateDSObject, a call with no attributes is refused.
    if (count == 0 || attributes == nullptr) return E_ADS_BAD_PARAMETER;
    ModList mods;
    for (uint32_t i = 0; i < count; ++i) {
      const ADS_ATTR_INFO& a = attributes[i];
      int op;
      if (a.pszAttrName == nullptr || !ModOp(a.dwControlCode, &op)) return E_ADS_BAD_PARAMETER;
      Values values;
      if (a.dwControlCode != ADS_ATTR_CLEAR) {
        HRESULT hr = AdsValuesToValues(a.pADsValues, a.dwNumValues, &values);
        if (FAILED(hr)) return hr;
      }
      mods.Add(op, Narrow(a.pszAttrName), values);
    }
    int rc;
    {
      std::lock_guard<std::mutex> lock(connection_->mu());
      rc = ldap_modify_ext_s(connection_->ld(), path_.dn.c_str(), mods.get(), nullptr, nullptr);
    }
    if (rc != LDAP_SUCCESS) return LdapResultToHresult(rc);
    loaded_ = false;  // the entry changed under the cache
    cache_.clear();
    // On success every attribute counts as modified, because an LDAP modify applies all of its
    // changes or none.
    if (modified != nullptr) *modified = count;
    return S_OK;
  }

  // ---- IDirectorySearch ----
  HRESULT SetSearchPreference(ADS_SEARCHPREF_INFO* preferences, uint32_t count) override {
    // Each preference gets its own status, and a bad one does not stop the rest from being
    // applied.
    if (count > 0 && preferences == nullptr) return E_ADS_BAD_PARAMETER;
    bool all_ok = true;
    for (uint32_t i = 0; i < count; ++i) {
      ADS_SEARCHPREF_INFO& p = preferences[i];
      p.dwStatus = ADS_STATUS_S_OK;
      bool integer = p.vValue.dwType == ADSTYPE_INTEGER;
      int32_t n = static_cast<int32_t>(p.vValue.Integer);
      switch (p.dwSearchPref) {
        case ADS_SEARCHPREF_SEARCH_SCOPE:
          if (!integer || n < 0 || n > 2) {
            p.dwStatus = ADS_STATUS_INVALID_SEARCHPREFVALUE;
          } else {
            // The ADSI scope values 0, 1 and 2 map to base, one level and subtree.
            scope_ = n == 0 ? LDAP_SCOPE_BASE : n == 1 ? LDAP_SCOPE_ONELEVEL : LDAP_SCOPE_SUBTREE;
          }
          break;
        case ADS_SEARCHPREF_SIZE_LIMIT:
        case ADS_SEARCHPREF_TIME_LIMIT:
        case ADS_SEARCHPREF_PAGESIZE:  // results are fetched whole; any page size is fine
          if (!integer || n < 0) {
            p.dwStatus = ADS_STATUS_INVALID_SEARCHPREFVALUE;
          } else if (p.dwSearchPref == ADS_SEARCHPREF_SIZE_LIMIT) {
            size_limit_ = n;
          } else if (p.dwSearchPref == ADS_SEARCHPREF_TIME_LIMIT) {
            time_limit_ = n;
          }
          break;
        default: p.dwStatus = ADS_STATUS_INVALID_SEARCHPREF; break;
      }
      all_ok = all_ok && p.dwStatus == ADS_STATUS_S_OK;
    }
    // Valid preferences have already taken effect when some failed.
    return all_ok ? S_OK : S_ADS_ERRORSOCCURRED;
  }

  HRESULT ExecuteSearch(const OLECHAR* filter, const OLECHAR* const* names, uint32_t count,
                        ADS_SEARCH_HANDLE* handle) override {
    if (handle == nullptr) return E_ADS_BAD_PARAMETER;
    *handle = nullptr;
    std::string filter_text = filter == nullptr || *filter == 0 ? "(objectClass=*)" : Narrow(filter);
    std::vector<std::string> wanted;
    // Null names or a count of 0xFFFFFFFF ask for all user attributes; a count of 0 with a list
    // asks for "1.1", which returns the entries with no attributes.
    bool all = names == nullptr || count == 0xFFFFFFFFu;
    if (!all) {
      for (uint32_t i = 0; i < count; ++i) wanted.push_back(Narrow(names[i]));
      if (wanted.empty()) wanted.push_back("1.1");  // no attributes: rows only
    }
    std::vector<const char*> attrs;
    // The pointers refer into wanted, which lives until the search below has run.
    for (const auto& w : wanted) attrs.push_back(w.c_str());
    attrs.push_back(nullptr);
    auto search = std::make_unique<AdsSearch>();
    // Every row is fetched now; with a size limit, the entries found up to that limit are kept.
    HRESULT hr = Search(path_.dn, scope_, filter_text, all ? nullptr : attrs.data(), size_limit_, search.get());
    if (FAILED(hr)) return hr;
    *handle = search.get();
    searches_.push_back(std::move(search));
    return S_OK;
  }

  HRESULT GetFirstRow(ADS_SEARCH_HANDLE handle) override {
    if (!Owns(handle)) return E_ADS_BAD_PARAMETER;
    // The cursor is rewound, so the rows can be read again.
    handle->current = -1;
    return GetNextRow(handle);
  }

  HRESULT GetNextRow(ADS_SEARCH_HANDLE handle) override {
    if (!Owns(handle)) return E_ADS_BAD_PARAMETER;
    if (handle->abandoned) return S_ADS_NOMORE_ROWS;
    // With two rows, calls give 0 (S_OK), 1 (S_OK), then 2 (no more rows); after that the cursor
    // stays at 2.
    if (handle->current < static_cast<long>(handle->rows.size())) ++handle->current;
    return handle->current < static_cast<long>(handle->rows.size()) ? S_OK : S_ADS_NOMORE_ROWS;
  }

  HRESULT GetColumn(ADS_SEARCH_HANDLE handle, const OLECHAR* name, ADS_SEARCH_COLUMN* column) override {
    if (!Owns(handle) || name == nullptr || column == nullptr) return E_ADS_BAD_PARAMETER;
    // The column is zeroed first, so FreeColumn is harmless after any failure below.
    std::memset(column, 0, sizeof *column);
    if (handle->current < 0 || handle->current >= static_cast<long>(handle->rows.size()))
      return E_ADS_BAD_PARAMETER;
    const AdsSearch::Row& row = handle->rows[static_cast<size_t>(handle->current)];
    std::string wanted = Narrow(name);
    AttributeType type;
    Values values;
    // ADsPath is built from the row's DN rather than read from the server, and it keeps the
    // default string type.
    if (Fold(wanted) == "adspath") {
      values.push_back(FormatPath(path_.server, row.dn, false));
    } else {
      auto it = row.attributes.find(Fold(wanted));
      if (it == row.attributes.end() || it->second.second.empty()) return E_ADS_COLUMN_NOT_SET;
      // The type comes from the subschema by name; an unknown name reads as a multi-valued string.
      type = connection_->TypeOf(wanted);
      values = it->second.second;
    }
    std::u16string wide = Utf8ToUtf16(wanted);
    // The name is copied with AllocADsMem so that FreeColumn can release it with FreeADsMem.
    auto* copy = static_cast<OLECHAR*>(AllocADsMem(static_cast<uint32_t>((wide.size() + 1) * sizeof(OLECHAR))));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    HRESULT hr = ValuesToAdsValues(type, values, &column->pADsValues);
    // On failure the name copy is freed and the column is left zeroed.
    if (FAILED(hr)) {
      FreeADsMem(copy);
      return hr;
    }
    column->pszAttrName = copy;
    column->dwADsType = AdsTypeOf(type.kind);
    column->dwNumValues = static_cast<uint32_t>(values.size());
    return S_OK;
  }

  HRESULT FreeColumn(ADS_SEARCH_COLUMN* column) override {
    if (column == nullptr) return E_ADS_BAD_PARAMETER;
    FreeADsMem(column->pszAttrName);
    // The values, with their strings and bytes, are one block, so one free releases them all.
    FreeADsMem(column->pADsValues);
    std::memset(column, 0, sizeof *column);
    return S_OK;
  }

  HRESULT AbandonSearch(ADS_SEARCH_HANDLE handle) override {
    if (!Owns(handle)) return E_ADS_BAD_PARAMETER;
    handle->abandoned = true;
    return S_OK;
  }

  HRESULT CloseSearchHandle(ADS_SEARCH_HANDLE handle) override {
    // Erasing the entry destroys the search and its rows, and the handle becomes invalid.
    auto it = std::find_if(searches_.begin(), searches_.end(), [handle](const auto& s) { return s.get() == handle; });
    if (it == searches_.end()) return E_ADS_BAD_PARAMETER;
    searches_.erase(it);
    return S_OK;
  }

 private:
  struct Property {
    std::string name;
    Values values;
  };
  struct Change {
    int op = LDAP_MOD_REPLACE;
    std::string name;
    Values values;
  };

  // Handles are matched against this object's own list, so an unknown or closed handle is refused
  // and never dereferenced.
  bool Owns(ADS_SEARCH_HANDLE handle) const {
    return handle != nullptr &&
           std::any_of(searches_.begin(), searches_.end(), [handle](const auto& s) { return s.get() == handle; });
  }

  // A synchronous search; rows go to *into when it is not null.
  HRESULT Search(const std::string& base, int scope, const std::string& filter, const char* const* attrs,
                 int size_limit, AdsSearch* into) {
    LDAPMessage* raw = nullptr;
    // A time limit of 0 passes no timeout at all.
    struct timeval limit = {time_limit_, 0};
    int rc;
    // The lock covers the search and the walk over its entries, because both use the shared
    // handle.
    std::lock_guard<std::mutex> lock(connection_->mu());
    rc = ldap_search_ext_s(connection_->ld(), base.c_str(), scope, filter.c_str(), const_cast<char**>(attrs), 0,
                           nullptr, nullptr, time_limit_ > 0 ? &limit : nullptr, size_limit, &raw);
    MessagePtr result(raw);
    // A size limit still hands back the entries found up to it.
    if (rc != LDAP_SUCCESS && !(rc == LDAP_SIZELIMIT_EXCEEDED && into != nullptr)) return LdapResultToHresult(rc);
    for (LDAPMessage* e = ldap_first_entry(connection_->ld(), raw); e != nullptr;
         e = ldap_next_entry(connection_->ld(), e)) {
      if (into == nullptr) {
        // With no row target, each entry overwrites last_entry_; the base-scope searches that use
        // this find one entry at most.
        last_entry_ = EntryAttributes(connection_->ld(), e);
        continue;
      }
      AdsSearch::Row row;
      // An entry whose DN cannot be read keeps an empty DN.
      if (char* dn = ldap_get_dn(connection_->ld(), e)) {
        row.dn = dn;
        ldap_memfree(dn);
      }
      row.attributes = EntryAttributes(connection_->ld(), e);
      into->rows.push_back(std::move(row));
    }
    return S_OK;
  }

  // Fills the property cache: every attribute (names empty) or only the
  // named ones. Pending changes are laid over what the server sent.
  HRESULT Load(const Values& names) {
    std::vector<const char*> attrs;
    if (names.empty()) {
      attrs = {"*"};
      if (path_.root_dse) attrs.push_back("+");  // the root DSE's own attributes are operational
    } else {
      for (const auto& n : names) attrs.push_back(n.c_str());
    }
    attrs.push_back(nullptr);
    last_entry_.clear();
    HRESULT hr = Search(path_.dn, LDAP_SCOPE_BASE, "(objectClass=*)", attrs.data(), 0, nullptr);
    if (FAILED(hr)) return hr;
    // A full load replaces the cache and marks it complete. A partial load replaces only the named
    // attributes, so a named attribute the server did not return is dropped from the cache.
    if (names.empty()) {
      cache_.clear();
      loaded_ = true;
    } else {
      for (const auto& n : names) cache_.erase(Fold(n));
    }
    for (auto& [key, entry] : last_entry_) cache_[key] = Property{entry.first, std::move(entry.second)};
    last_entry_.clear();
    // Unsaved changes are laid over the fresh values, so a Put stays visible after a reload.
    for (const Change& c : pending_) ApplyToCache(c);
    return S_OK;
  }

  void ApplyToCache(const Change& c) {
    std::string key = Fold(c.name);
    Property& p = cache_[key];
    // The first spelling of a name seen for a key is kept.
    if (p.name.empty()) p.name = c.name;
    if (c.op == LDAP_MOD_REPLACE) {
      p.values = c.values;
    } else if (c.op == LDAP_MOD_ADD) {
      p.values.insert(p.values.end(), c.values.begin(), c.values.end());
    } else if (c.values.empty()) {
      p.values.clear();
    } else {
      // Every equal value is removed: {a, b, a} minus {a} leaves {b}.
      for (const auto& v : c.values) std::erase(p.values, v);
    }
    // An attribute with no values left is removed, so Lookup reports it as not found.
    if (p.values.empty()) cache_.erase(key);
  }

  HRESULT Lookup(const std::string& name, const Values** values) {
    auto it = cache_.find(Fold(name));
    // A miss triggers one full load, but only until the cache is complete; after a full load a
    // miss is final, while GetInfoEx never marks the cache complete.
    if (it == cache_.end() && !loaded_) {
      HRESULT hr = Load({});
      if (FAILED(hr)) return hr;
      it = cache_.find(Fold(name));
    }
    if (it == cache_.end() || it->second.values.empty()) return E_ADS_PROPERTY_NOT_FOUND;
    *values = &it->second.values;
    return S_OK;
  }

  HRESULT GetValues(const OLECHAR* name, VARIANT* value, bool as_array) {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    if (name == nullptr || *name == 0) return E_ADS_BAD_PARAMETER;
    std::string narrow = Narrow(name);
    const Values* values = nullptr;
    HRESULT hr = Lookup(narrow, &values);
    if (FAILED(hr)) return hr;
    // Get returns a scalar for a single value, while GetEx always returns an array.
    return ValuesToVariant(connection_->TypeOf(narrow), *values, as_array, value);
  }

  // This connection may be shared with other objects bound to the same server and identity; its
  // mutex serialises their calls.
  std::shared_ptr<Connection> connection_;
  Path path_;
  std::map<std::string, Property> cache_;  // folded name -> values
  bool loaded_ = false;
  std::vector<Change> pending_;
  // This holds a search's result until Load copies it into the cache.
  std::map<std::string, std::pair<std::string, Values>> last_entry_;
  std::vector<std::unique_ptr<AdsSearch>> searches_;
  // The scope defaults to subtree; limits of 0 mean no limit.
  int scope_ = LDAP_SCOPE_SUBTREE;
  int size_limit_ = 0;
  int time_limit_ = 0;
};

}  // namespace

HRESULT OpenObject(const Path& path, const std::string& user, const std::string& password, REFIID iid,
                   void** object) {
  std::shared_ptr<Connection> connection;
  HRESULT hr = Connection::Open(path.server, user, password, &connection);
  if (FAILED(hr)) return hr;
  // The connection may be reused from the cache. QueryInterface takes its own reference, so the
  // Release below leaves the caller the only reference on success and destroys the object on
  // failure.
  auto* bound = new DirectoryObject(std::move(connection), path);
  hr = bound->Verify();
  if (SUCCEEDED(hr)) hr = bound->QueryInterface(iid, object);
  bound->Release();
  return hr;
}

}  // namespace adsi
}  // namespace platform
