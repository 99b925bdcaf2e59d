#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's file-to-database component: copies a whole file into one column of one row
// and back.
class Doc2DbProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;
  static Doc2DbProxy Create() { return Doc2DbProxy(com::CreateObject(progid::kDoc2Db)); }

  // True when the column of the row that condition ("id=" and the id) names can be reached.
  bool Init(const ObjectRef& session, std::string_view table, std::string_view column, int32_t size,
            std::string_view condition) const {
    return Call(members::kInit,
                {Value(session), Value(table), Value(column), Value(size), Value(condition)})
        .ToBool()
        .value_or(false);
  }
  // Set to true before every transfer.
  void Overwrite(bool overwrite) const { Put(members::doc2db::kOverwrite, Value(overwrite)); }
  Value PutFileInDb(std::string_view path) const {
    return Call(members::doc2db::kPutFileInDb, {Value(path)});
  }
  Value GetFileFromDb(std::string_view path) const {
    return Call(members::doc2db::kGetFileFromDb, {Value(path)});
  }
  // Why the last Init or transfer failed.
  std::string m_error() const { return Get(members::km_error).ToText(); }
};

}  // namespace platform::hostapi
