#pragma once
// The five service proxies. Each derives from the proxy that soapcpp2 generates from
// ServiceBindings.gsoap, adds the start-up settings (time-outs, HTTP proxy values,
// transport, text encoding, namespace table) and offers every operation under the
// service's own operation name.
#include <optional>
#include <string>

#include "NamespaceTable.h"
#include "ServiceSettings.h"
#include "TextBoundary.h"
#include "platform/reg/ReadScope.h"
#include "soapBloodDataServiceGeneratedProxy.h"
#include "soapDataServiceGeneratedProxy.h"
#include "soapGlucoseDataServiceGeneratedProxy.h"
#include "soapPublicDataServiceGeneratedProxy.h"
#include "soapWeightDataServiceGeneratedProxy.h"

namespace svc {

// Paths of the five services on the data server.
constexpr char kDataServicePath[] = "/ZolviDataServer_NEW/services/DataService";
constexpr char kPublicDataServicePath[] = "/ZolviDataServer_NEW/services/PublicDataService";
constexpr char kBloodDataServicePath[] = "/ZolviDataServer_NEW/services/BloodDataService";
constexpr char kGlucoseDataServicePath[] = "/ZolviDataServer_NEW/services/GlucoseDataService";
constexpr char kWeightDataServicePath[] = "/ZolviDataServer_NEW/services/WeightDataService";

// Connect, send, receive and accept time-out of every proxy, in program seconds.
constexpr int kServiceTimeoutSeconds = 30;

// The traffic log of the internet-API transport; written only when its folder exists.
constexpr char kTransportLogPath[] = "c:\\Temp\\wininet.log";

// A time-out in program seconds as the engine takes it: whole seconds when the clock
// runs at real speed, else a negative count of microseconds.
int EngineTimeout(int programSeconds);

// The engine settings shared by all five proxies: time-outs, UTF-8 text on the wire,
// the modes, no endpoint yet, the proxy's own namespace table.
void ApplyCommonSettings(soap* context, soap_mode imode, soap_mode omode, const NamespaceTable& table);

// The four proxies that go through the internet-API transport: the HTTP proxy values
// of the registry store, then the transport, registered once.
void ApplyInternetSettings(soap* context, char (&proxyHost)[32]);

// The weight proxy's own socket: its wait for an answer ends when the calling thread's
// transfers are told to end, as the internet-API transport's does.
void ApplyEngineSocketSettings(soap* context);

template <class Generated>
class ServiceProxy : public Generated {
 protected:
  ServiceProxy(const char* path, bool withWeight)
      : namespaces_(NamespaceDomain(), withWeight), endpoint_(DataServerEndpoint(path)) {}

  void InitInternet(soap_mode imode, soap_mode omode) {
    ApplyInternetSettings(this, proxyHost_);
    InitPlain(imode, omode);
  }
  void InitPlain(soap_mode imode, soap_mode omode) {
    ApplyCommonSettings(this, imode, omode, namespaces_);
    this->soap_endpoint = nullptr;
    settingsRead_.reset();  // the proxy is set up: later reads see the settings as they are then
  }
  void InitEngineSocket(soap_mode imode, soap_mode omode) {
    InitPlain(imode, omode);
    ApplyEngineSocketSettings(this);
  }

  // One operation: the default endpoint on first use, an empty SOAPAction, texts GBK
  // in the process and UTF-8 on the wire.
  template <class Request, class Response>
  int Call(int (Generated::*operation)(const char*, const char*, Request*, Response*), Request* request,
           Response* response) {
    if (!this->soap_endpoint) this->soap_endpoint = endpoint_.c_str();
    int result;
    {
      RequestTexts texts(this, request);
      result = (this->*operation)(this->soap_endpoint, "", request, response);
    }
    if (result == SOAP_OK) {
      ResponseTextsToGbk(this, response);
    } else {
      FaultTextsToGbk(this);
    }
    return result;
  }

 private:
  // Everything a proxy reads while it is built and set up (host, port, namespace domain,
  // HTTP proxy values) comes from one read of the settings: the client builds a proxy
  // for every call. First member, so it spans the others' construction.
  std::optional<plat::reg::ReadScope> settingsRead_{std::in_place};
  NamespaceTable namespaces_;
  std::string endpoint_;  // the default endpoint, taken on the first call
  char proxyHost_[32] = {};
};

}  // namespace svc

// Forwarder of one operation: the service's operation name, the generated method.
#define SVC_FORWARD(Base, ns, Name, Generated)                                       \
  int Name(_##ns##__##Generated* request, _##ns##__##Generated##Response* response) { \
    return Call(&Base::Generated, request, response);                                \
  }

#define SVC_DATA_OPERATIONS(X)                                       \
  X(strTimeSet_service, strTimeSet_USCOREservice)                   \
  X(strBindQuery_service, strBindQuery_USCOREservice)               \
  X(strUserInfo_service, strUserInfo_USCOREservice)                 \
  X(BindQuery_service, BindQuery_USCOREservice)                     \
  X(LogCommit_service, LogCommit_USCOREservice)                     \
  X(PedDataSync_service, PedDataSync_USCOREservice)                 \
  X(strBindDing_service, strBindDing_USCOREservice)                 \
  X(strUploadData_service, strUploadData_USCOREservice)             \
  X(BindDing_service, BindDing_USCOREservice)                       \
  X(Register_service, Register_USCOREservice)                       \
  X(strAutoLogin_service, strAutoLogin_USCOREservice)               \
  X(strCompetitionRule_service, strCompetitionRule_USCOREservice)   \
  X(strRegister_service, strRegister_USCOREservice)                 \
  X(RecipeSync, RecipeSync)                                         \
  X(strClientVersionChecked_service, strClientVersionChecked_USCOREservice) \
  X(SetRecipeStartTime, SetRecipeStartTime)                         \
  X(Data7Day_service, Data7Day_USCOREservice)                       \
  X(UserInfo_service, UserInfo_USCOREservice)                       \
  X(MakeList_service, MakeList_USCOREservice)                       \
  X(SetCompRule_service, SetCompRule_USCOREservice)                 \
  X(TimeSet_service, TimeSet_USCOREservice)                         \
  X(strSetCompRule_service, strSetCompRule_USCOREservice)           \
  X(strLogCommit_service, strLogCommit_USCOREservice)               \
  X(strData7Day_service, strData7Day_USCOREservice)                 \
  X(systemservices, systemservices)                                 \
  X(AutoLogin_service, AutoLogin_USCOREservice)                     \
  X(UploadData_service, UploadData_USCOREservice)                   \
  X(ClientVersionChecked_service, ClientVersionChecked_USCOREservice) \
  X(strUploadrecipeData_service, strUploadrecipeData_USCOREservice) \
  X(CompetitionRule_service, CompetitionRule_USCOREservice)         \
  X(downloadRecipe, downloadRecipe)                                 \
  X(isDisplayCode, isDisplayCode)

#define SVC_BLOOD_OPERATIONS(X)                            \
  X(BloodRegister_service, BloodRegister_USCOREservice)    \
  X(BloodBindQuery_service, BloodBindQuery_USCOREservice)  \
  X(BloodRemoveDevice, BloodRemoveDevice)                  \
  X(UploadBloodData_service, UploadBloodData_USCOREservice) \
  X(BloodAutoLogin_service, BloodAutoLogin_USCOREservice)  \
  X(BloodBind_service, BloodBind_USCOREservice)

#define SVC_GLUCOSE_OPERATIONS(X)          \
  X(GlucoseBind, GlucoseBind)              \
  X(GlucoseAuthLogin, GlucoseAuthLogin)    \
  X(GlucoseRegister, GlucoseRegister)      \
  X(GlucoseUploadData, GlucoseUploadData)  \
  X(GlucoseBindQuery, GlucoseBindQuery)

#define SVC_PUBLIC_OPERATIONS(X)                                      \
  X(Down_Advertising_Img, Down_USCOREAdvertising_USCOREImg)           \
  X(Public_AutoLogin_Service, Public_USCOREAutoLogin_USCOREService)

#define SVC_WEIGHT_OPERATIONS(X)                                \
  X(WeightBindQuery_service, WeightBindQuery_USCOREservice)     \
  X(WeightUploadData_service, WeightUploadData_USCOREservice)   \
  X(WeightRegister_service, WeightRegister_USCOREservice)       \
  X(WeightAutoLogin_service, WeightAutoLogin_USCOREservice)     \
  X(WeightBind_service, WeightBind_USCOREservice)

// One proxy class: its generated base, prefix, path, table size, initialiser kind.
#define SVC_PROXY_CLASS(Class, Base, ns, path, withWeight, initKind, OPERATIONS) \
  class Class : public svc::ServiceProxy<Base> {                                 \
   public:                                                                       \
    Class() : ServiceProxy(path, withWeight) { Class##_init(SOAP_IO_DEFAULT, SOAP_IO_DEFAULT); } \
    virtual void Class##_init(soap_mode imode, soap_mode omode) { initKind(imode, omode); } \
    OPERATIONS(SVC_FORWARD_##ns)                                                 \
  };

#define SVC_FORWARD_ns2(Name, Generated) SVC_FORWARD(DataServiceGeneratedProxy, ns2, Name, Generated)
#define SVC_FORWARD_ns1(Name, Generated) SVC_FORWARD(BloodDataServiceGeneratedProxy, ns1, Name, Generated)
#define SVC_FORWARD_ns7(Name, Generated) SVC_FORWARD(GlucoseDataServiceGeneratedProxy, ns7, Name, Generated)
#define SVC_FORWARD_ns8(Name, Generated) SVC_FORWARD(PublicDataServiceGeneratedProxy, ns8, Name, Generated)
#define SVC_FORWARD_ns9(Name, Generated) SVC_FORWARD(WeightDataServiceGeneratedProxy, ns9, Name, Generated)

SVC_PROXY_CLASS(DataServiceHttpBindingProxy, DataServiceGeneratedProxy, ns2, svc::kDataServicePath, false,
                InitInternet, SVC_DATA_OPERATIONS)
SVC_PROXY_CLASS(PublicDataServiceHttpBindingProxy, PublicDataServiceGeneratedProxy, ns8,
                svc::kPublicDataServicePath, false, InitInternet, SVC_PUBLIC_OPERATIONS)
SVC_PROXY_CLASS(BloodDataServiceHttpBindingProxy, BloodDataServiceGeneratedProxy, ns1, svc::kBloodDataServicePath,
                false, InitInternet, SVC_BLOOD_OPERATIONS)
SVC_PROXY_CLASS(GlucoseDataServiceHttpBindingProxy, GlucoseDataServiceGeneratedProxy, ns7,
                svc::kGlucoseDataServicePath, false, InitInternet, SVC_GLUCOSE_OPERATIONS)
// The weight proxy talks through the engine's own transport and reads no proxy values.
SVC_PROXY_CLASS(WeightDataServiceHttpBindingProxy, WeightDataServiceGeneratedProxy, ns9,
                svc::kWeightDataServicePath, true, InitEngineSocket, SVC_WEIGHT_OPERATIONS)
