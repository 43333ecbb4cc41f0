#pragma once
// The functions of the generated code that the engine's shared library calls by name.
// Declared here, ahead of the generated headers, with default visibility: the library
// exports these and keeps the rest of the generated code to itself. Force-included
// into the generated serializers.
struct soap;

#define TRELM_SOAP_ENTRY __attribute__((visibility("default")))

extern "C" {
TRELM_SOAP_ENTRY void soap_markelement(struct soap*, const void*, int);
TRELM_SOAP_ENTRY void* soap_getelement(struct soap*, const char*, int*);
TRELM_SOAP_ENTRY int soap_putelement(struct soap*, const void*, const char*, int, int);
TRELM_SOAP_ENTRY void* soap_dupelement(struct soap*, const void*, int);
TRELM_SOAP_ENTRY void soap_delelement(const void*, int);
}

TRELM_SOAP_ENTRY const char** soap_faultcode(struct soap*);
TRELM_SOAP_ENTRY const char** soap_faultsubcode(struct soap*);
TRELM_SOAP_ENTRY const char** soap_faultstring(struct soap*);
TRELM_SOAP_ENTRY const char** soap_faultdetail(struct soap*);
TRELM_SOAP_ENTRY const char* soap_fault_subcode(struct soap*);
TRELM_SOAP_ENTRY const char* soap_fault_string(struct soap*);
TRELM_SOAP_ENTRY const char* soap_fault_detail(struct soap*);
TRELM_SOAP_ENTRY void soap_serializefault(struct soap*);
TRELM_SOAP_ENTRY void soap_serializeheader(struct soap*);
TRELM_SOAP_ENTRY int soap_getheader(struct soap*);
TRELM_SOAP_ENTRY int soap_putheader(struct soap*);
TRELM_SOAP_ENTRY int soap_getfault(struct soap*);
TRELM_SOAP_ENTRY int soap_putfault(struct soap*);
