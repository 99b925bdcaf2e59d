#pragma once
// A REST client of the cloud that never leaves the process: it answers the kss members
// with canned replies by path and keeps every call, so that a use case of the wizard can
// be tried without finora-cloud.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/rest_service_proxy.h"

namespace wizard_test {

class FakeRestService : public platform::com::Object {
 public:
  struct Call {
    std::string root;  // the ApiRootUrl when it came
    std::string path;
    std::string body;
    std::string method;
  };
  struct Reply {
    bool ok = false;
    std::string response;  // LastServiceResponse
    std::string error;     // m_error
    std::optional<platform::ComError> raises;
  };

  // The reply to a path; a path without one fails with no text.
  FakeRestService& Answer(const std::string& path, Reply reply) {
    m_replies[path] = std::move(reply);
    return *this;
  }
  FakeRestService& Succeed(const std::string& path, const std::string& response) {
    return Answer(path, Reply{true, response, "", std::nullopt});
  }

  platform::hostapi::RestServiceProxy Proxy() {
    return platform::hostapi::RestServiceProxy(shared_from_this());
  }
  const std::vector<Call>& Calls() const { return m_calls; }
  // Told "METHOD path" at each call, for a test that interleaves it with other events.
  std::function<void(const std::string&)> OnCall;

  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override {
    using platform::Value;
    using platform::com::MemberIs;
    if (kind == platform::com::InvokeKind::Put && MemberIs(member, "ApiRootUrl")) {
      m_root = args.back().ToText();
      return {};
    }
    if (MemberIs(member, "ApiCall") && args.size() == 3) {
      Call call{m_root, args[0].ToText(), args[1].ToText(), args[2].ToText()};
      m_calls.push_back(call);
      if (OnCall) OnCall(call.method + " " + call.path);
      const auto it = m_replies.find(call.path);
      const Reply reply = it == m_replies.end() ? Reply{} : it->second;
      if (reply.raises) throw *reply.raises;
      m_last = reply.response;
      m_error = reply.error;
      return Value(reply.ok);
    }
    if (MemberIs(member, "LastServiceResponse")) return Value(m_last);
    if (MemberIs(member, "m_error")) return Value(m_error);
    platform::com::ThrowNoSuchMember(member);
  }

 private:
  std::map<std::string, Reply> m_replies;
  std::vector<Call> m_calls;
  std::string m_root;
  std::string m_last;
  std::string m_error;
};

}  // namespace wizard_test
