/*
 * Holds the fixed table of SOAP services and finds entries in it. A lookup goes in two steps:
 * FindServiceByPath picks the service by its URL path, then Find picks the operation within it.
 * Both return pointers into one table that is built on first use and stays unchanged, so callers
 * neither free nor copy the results.
 */
#include "SoapCatalog.h"

namespace fake {

// Ends in a dot because the namespace domain is appended to it, as SoapService::Uri does with
// uriWords. The header's extern declaration gives this const array external linkage.
const char kResponseModelUriWords[] = "http://respPedometerModdle.respdatamoddle.baseDataService.service.dataupload.";

namespace {

// Shorthand for the common case of a single input "in0"; operations with no output or with two
// inputs are spelled out in the table.
SoapOperation Text(const char* name) { return {name, OutKind::Text, {"in0"}}; }
SoapOperation Structured(const char* name) { return {name, OutKind::Structured, {"in0"}}; }

std::vector<SoapService> MakeServices() {
  const std::string root = "/ZolviDataServer_NEW/services/";
  return {
      {"BloodDataService", root + "BloodDataService", "http://service.bloodupload.",
       {Text("BloodRegister_service"), Text("BloodBindQuery_service"), Text("BloodRemoveDevice"),
        Text("UploadBloodData_service"), Text("BloodAutoLogin_service"), Text("BloodBind_service")}},
      {"DataService", root + "DataService", "http://service.dataupload.",
       {Text("strTimeSet_service"), Text("strBindQuery_service"), Text("strUserInfo_service"),
        Structured("BindQuery_service"), Structured("LogCommit_service"), Text("PedDataSync_service"),
        Text("strBindDing_service"), Text("strUploadData_service"), Structured("BindDing_service"),
        Structured("Register_service"), Text("strAutoLogin_service"), Text("strCompetitionRule_service"),
        Text("strRegister_service"), Text("RecipeSync"), Text("strClientVersionChecked_service"),
        Text("SetRecipeStartTime"), Structured("Data7Day_service"), Structured("UserInfo_service"),
        {"MakeList_service", OutKind::None, {"in0"}}, Structured("SetCompRule_service"),
        Structured("TimeSet_service"), Text("strSetCompRule_service"), Text("strLogCommit_service"),
        Text("strData7Day_service"), Text("systemservices"), Structured("AutoLogin_service"),
        Structured("UploadData_service"), Structured("ClientVersionChecked_service"),
        {"strUploadrecipeData_service", OutKind::Text, {"in0", "in1"}}, Structured("CompetitionRule_service"),
        Text("downloadRecipe"), Text("isDisplayCode")}},
      {"GlucoseDataService", root + "GlucoseDataService", "http://service.glucoseupload.",
       {Text("GlucoseBind"), Text("GlucoseAuthLogin"), Text("GlucoseRegister"), Text("GlucoseUploadData"),
        Text("GlucoseBindQuery")}},
      {"PublicDataService", root + "PublicDataService", "http://service.publicinterface.",
       {Text("Down_Advertising_Img"), Text("Public_AutoLogin_Service")}},
      {"WeightDataService", root + "WeightDataService", "http://service.weightupload.",
       {Text("WeightBindQuery_service"), Text("WeightUploadData_service"), Text("WeightRegister_service"),
        Text("WeightAutoLogin_service"), Text("WeightBind_service")}},
  };
}

}  // namespace

// The match is exact and case-sensitive, and null means this service has no such operation. The
// pointer lives as long as the service object it was found in.
const SoapOperation* SoapService::Find(const std::string& operation) const {
  for (const SoapOperation& op : operations) {
    if (op.name == operation) return &op;
  }
  return nullptr;
}

const std::vector<SoapService>& SoapServices() {
  // A function-local static is built once, even when several threads make the first call together.
  static const std::vector<SoapService> services = MakeServices();
  return services;
}

const SoapService* FindServiceByPath(const std::string& path) {
  // Iterates by reference, as the address of a loop copy would dangle after the return. The whole
  // path must match, so one with a query or a trailing slash gives null.
  for (const SoapService& service : SoapServices()) {
    if (service.path == path) return &service;
  }
  return nullptr;
}

}  // namespace fake
