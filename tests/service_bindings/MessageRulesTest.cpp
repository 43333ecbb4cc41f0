// The wire rules of the message classes that the round trip does not show: nil versus
// left out, duplicates, foreign children, empty numbers, strict mode.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ContextFixture.h"
#include "ServiceSettings.h"

namespace {

// Starts with a space so it can follow an element name directly. Only the prefixes used by several
// tests are here; a test that needs another one, such as ns4, has to declare it itself.
const char kNs[] =
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:ns2=\"http://service.dataupload.zolvi.com\""
    " xmlns:ns3=\"http://pedometerE.parseEntity.datamoddle.dataupload.zolvi.com\""
    " xmlns:ns6=\"http://helpentity.datamoddle.dataupload.zolvi.com\""
    " xmlns:ns9=\"http://service.weightupload.zolvi.com\"";

// Unlike the round trip, these helpers call the methods of a known class directly, so the engine's
// dispatch by element name plays no part except in the one test about it.
class MessageRules : public ContextFixture {
 protected:

  // `T` must be one of the generated message classes, as its own serialize and output methods are
  // called.
  template <class T>
  std::string Write(const T& object, const char* tag) {
    std::ostringstream out;
    ctx_.os = &out;
    EXPECT_EQ(soap_begin_send(&ctx_), SOAP_OK);
    // gSOAP wants this pass over the object's pointers before the output, and it has to come after
    // `soap_begin_send`, which starts a fresh message.
    object.soap_serialize(&ctx_);
    EXPECT_EQ(object.soap_out(&ctx_, tag, 0, ""), SOAP_OK);
    EXPECT_EQ(soap_end_send(&ctx_), SOAP_OK);
    ctx_.os = nullptr;
    return out.str();
  }

  // Reads `xml` into `object`; the engine's result code.
  template <class T>
  int Read(T& object, const char* tag, const std::string& xml) {
    std::istringstream in(xml);
    ctx_.is = &in;
    // Puts the members in their default state first, so a member that is missing in the XML reads
    // as null and not as whatever the local object held.
    object.soap_default(&ctx_);
    int result = soap_begin_recv(&ctx_);
    // `soap_get` reports failure only as a null pointer, so the code is then taken from
    // `ctx_.error`. After a success the result is that of finishing the message, and a failed
    // begin is returned unchanged.
    if (result == SOAP_OK) result = object.soap_get(&ctx_, tag, nullptr) ? soap_end_recv(&ctx_) : ctx_.error;
    ctx_.is = nullptr;
    return result;
  }

  std::string Open(const char* name) { return std::string("<") + name + kNs + ">"; }

};

// The direct members of an operation element, text or model pointer, are written even when null
// and carry a nil mark. Members of model types follow the opposite rule, checked in the next test.
TEST_F(MessageRules, NullOperationMembersAreWrittenAsNil) {
  _ns9__WeightBind_USCOREservice request;
  request.soap_default(&ctx_);
  std::string xml = Write(request, "ns9:WeightBind_service");
  EXPECT_NE(xml.find("<ns9:in0 xsi:nil=\"true\"/>"), std::string::npos) << xml;

  _ns2__strUploadrecipeData_USCOREservice two;
  two.soap_default(&ctx_);
  // The members are plain `char*`, so the value is a writable local array that outlives the write.
  char text[] = "x";
  two.in1 = text;
  xml = Write(two, "ns2:strUploadrecipeData_service");
  EXPECT_NE(xml.find("<ns2:in0 xsi:nil=\"true\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<ns2:in1>x</ns2:in1>"), std::string::npos) << xml;

  _ns2__BindQuery_USCOREserviceResponse model;
  model.soap_default(&ctx_);
  xml = Write(model, "ns2:BindQuery_serviceResponse");
  EXPECT_NE(xml.find("<ns2:out xsi:nil=\"true\"/>"), std::string::npos) << xml;
}

TEST_F(MessageRules, NullModelMembersAreLeftOut) {
  ns3__TimeSet request;
  request.soap_default(&ctx_);
  char serial[] = "A1";
  request.deviceserial = serial;
  std::string xml = Write(request, "ns3:TimeSet");
  EXPECT_NE(xml.find("<ns3:deviceserial>A1</ns3:deviceserial>"), std::string::npos) << xml;
  // The search covers the whole output, so not a single null member of the model may appear as
  // nil.
  EXPECT_EQ(xml.find("nil"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("ns3:commond"), std::string::npos) << xml;

  ns6__ArrayOfDayData days;
  days.soap_default(&ctx_);
  xml = Write(days, "ns6:ArrayOfDayData");
  // An array with no items writes no item element either, not even a nil one.
  EXPECT_EQ(xml.find("ns6:DayData"), std::string::npos) << xml;
}

// A nil or missing `out` stays null, while an empty element gives an empty string, so callers can
// tell the two apart. Of two `out` elements the first wins, and unknown children are skipped with
// all they contain, before and after the member.
TEST_F(MessageRules, OutReadsNilMissingEmptyAndFirstOfTwo) {
  struct Case {
    const char* content;
    const char* expected;  // null: out stays null
  } cases[] = {
      {"<ns9:out xsi:nil=\"true\"/>", nullptr},
      {"", nullptr},
      {"<ns9:out/>", ""},
      {"<ns9:out>first</ns9:out><ns9:out>second</ns9:out>", "first"},
      {"<ns9:other><deep>x</deep></ns9:other><ns9:out>text</ns9:out><ns9:after><a/></ns9:after>", "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // A fresh response for each case, so no value can carry over from the one before.
    _ns9__WeightBind_USCOREserviceResponse response;
    std::string xml = Open("ns9:WeightBind_serviceResponse") + c.content + "</ns9:WeightBind_serviceResponse>";
    ASSERT_EQ(Read(response, "ns9:WeightBind_serviceResponse", xml), SOAP_OK);
    if (c.expected) {
      ASSERT_NE(response.out, nullptr);
      EXPECT_STREQ(response.out, c.expected);
    } else {
      EXPECT_EQ(response.out, nullptr);
    }
  }
}

// The two names differ only in the case of one letter, `response` against `Response`, so the tag
// comparison has to be case-sensitive.
TEST_F(MessageRules, AnotherElementIsATagMismatch) {
  _ns9__WeightBind_USCOREserviceResponse response;
  std::string xml = Open("ns9:WeightBind_serviceresponse") + "<ns9:out>x</ns9:out></ns9:WeightBind_serviceresponse>";
  EXPECT_EQ(Read(response, "ns9:WeightBind_serviceResponse", xml), SOAP_TAG_MISMATCH);
}

TEST_F(MessageRules, StrictModeWantsTheRequiredMember) {
  // Sets the flag for input only. Without it a response with no `out` is accepted and leaves the
  // member null, as the test of `out` above shows; with it the same gap is an occurrence error.
  soap_set_imode(&ctx_, SOAP_XML_STRICT);
  _ns2__strTimeSet_USCOREserviceResponse response;
  std::string xml = Open("ns2:strTimeSet_serviceResponse") + "</ns2:strTimeSet_serviceResponse>";
  EXPECT_EQ(Read(response, "ns2:strTimeSet_serviceResponse", xml), SOAP_OCCURS);
}

// Bad numbers fail the read instead of turning into a default. 40000 is a well-formed number but
// exceeds 32767, the largest 16-bit short, so it gives the same type error as `abc`.
TEST_F(MessageRules, DayDataNumbers) {
  struct Case {
    const char* content;
    int result;
  } cases[] = {
      // This engine refuses an empty number of any kind (the 2.7 line read an empty int as 0).
      {"<ns6:stepNumber></ns6:stepNumber>", SOAP_EMPTY},
      {"<ns6:stepWidth></ns6:stepWidth>", SOAP_EMPTY},
      {"<ns6:calorieConsumed>abc</ns6:calorieConsumed>", SOAP_TYPE},
      {"<ns6:walkTime>40000</ns6:walkTime>", SOAP_TYPE},
      {"<ns6:stepNumber>12</ns6:stepNumber><ns6:stepNumber>13</ns6:stepNumber><ns6:unknown><x/></ns6:unknown>",
       SOAP_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    ns6__DayData day;
    std::string xml = Open("ns6:DayData") + c.content + "</ns6:DayData>";
    int result = Read(day, "ns6:DayData", xml);
    if (c.result == SOAP_OK) {
      EXPECT_EQ(result, SOAP_OK);
    } else {
      // The exact reason is checked on the context; the returned code only has to differ from
      // success.
      EXPECT_NE(result, SOAP_OK);
      EXPECT_EQ(ctx_.error, c.result);
    }
  }
  ns6__DayData day;
  ASSERT_EQ(Read(day, "ns6:DayData", Open("ns6:DayData") + "<ns6:stepNumber>12</ns6:stepNumber><ns6:stepNumber>13</ns6:stepNumber></ns6:DayData>"), SOAP_OK);
  ASSERT_NE(day.stepNumber, nullptr);
  // The second `stepNumber` is skipped like an unknown child, so 12 stays and 13 is dropped.
  EXPECT_EQ(*day.stepNumber, 12);
  EXPECT_EQ(day.walkdate, nullptr);
}

// Each item element takes a slot, so positions are kept: the nil item counts towards the size of 3
// but leaves a null pointer, while the empty `<ns6:DayData/>` gets an object with nothing set.
// Code that walks the array must check each pointer.
TEST_F(MessageRules, ArrayItemsKeepNilSlots) {
  ns6__ArrayOfDayData days;
  std::string xml = Open("ns6:ArrayOfDayData") +
                    "<ns6:DayData><ns6:stepNumber>1</ns6:stepNumber></ns6:DayData><ns6:DayData xsi:nil=\"true\"/>"
                    "<ns6:DayData/></ns6:ArrayOfDayData>";
  ASSERT_EQ(Read(days, "ns6:ArrayOfDayData", xml), SOAP_OK);
  ASSERT_EQ(days.__sizeDayData, 3);
  ASSERT_NE(days.DayData[0], nullptr);
  EXPECT_EQ(*days.DayData[0]->stepNumber, 1);
  EXPECT_EQ(days.DayData[1], nullptr);
  ASSERT_NE(days.DayData[2], nullptr);

  ns6__ArrayOfDayData none;
  ASSERT_EQ(Read(none, "ns6:ArrayOfDayData", Open("ns6:ArrayOfDayData") + "</ns6:ArrayOfDayData>"), SOAP_OK);
  EXPECT_EQ(none.__sizeDayData, 0);
  // With no items there is no pointer array at all, so the size must be checked before indexing.
  EXPECT_EQ(none.DayData, nullptr);
}

// This response class has no members, so even an `out` child is skipped as unknown, and writing
// the object back shows that nothing of it was kept.
TEST_F(MessageRules, MakeListResponseSkipsEveryChild) {
  _ns2__MakeList_USCOREserviceResponse response;
  std::string xml = Open("ns2:MakeList_serviceResponse") +
                    "<ns2:out>x</ns2:out><ns2:other><y/></ns2:other></ns2:MakeList_serviceResponse>";
  ASSERT_EQ(Read(response, "ns2:MakeList_serviceResponse", xml), SOAP_OK);
  std::string written = Write(response, "ns2:MakeList_serviceResponse");
  EXPECT_EQ(written.find("ns2:out"), std::string::npos) << written;
  // The quote and bracket end the last attribute of the start tag, and the end tag follows at
  // once, so nothing was written in between.
  EXPECT_NE(written.find("\"></ns2:MakeList_serviceResponse>"), std::string::npos) << written;
}

TEST_F(MessageRules, TwoInputsInAnyOrder) {
  _ns2__strUploadrecipeData_USCOREservice request;
  // `in1` comes first on purpose: the children are matched by name and not by position.
  std::string xml = Open("ns2:strUploadrecipeData_service") +
                    "<ns2:in1>second</ns2:in1><ns2:in0>first</ns2:in0></ns2:strUploadrecipeData_service>";
  ASSERT_EQ(Read(request, "ns2:strUploadrecipeData_service", xml), SOAP_OK);
  EXPECT_STREQ(request.in0, "first");
  EXPECT_STREQ(request.in1, "second");
}

// An `xsi:type` attribute outranks the element name: `ns3:BindQuery` marked as `ns4:R_BindQuery`
// is read as the latter. Without the attribute the name decides, and a name that differs only in
// case matches nothing and gives a tag mismatch.
TEST_F(MessageRules, DispatchByTypeAttributeThenName) {
  struct Case {
    std::string xml;
    int type;  // 0: nothing read
  } cases[] = {
      {Open("ns3:BindQuery") + "</ns3:BindQuery>", SOAP_TYPE_ns3__BindQuery},
      {"<ns3:BindQuery xsi:type=\"ns4:R_BindQuery\"" + std::string(kNs) +
           " xmlns:ns4=\"http://respPedometerModdle.respdatamoddle.baseDataService.service.dataupload.zolvi.com\"/>",
       SOAP_TYPE_ns4__R_USCOREBindQuery},
      {Open("ns9:WeightBind_serviceResponse") + "</ns9:WeightBind_serviceResponse>",
       SOAP_TYPE__ns9__WeightBind_USCOREserviceResponse},
      {Open("ns9:WeightBind_serviceresponse") + "</ns9:WeightBind_serviceresponse>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::istringstream in(c.xml);
    ctx_.is = &in;
    ASSERT_EQ(soap_begin_recv(&ctx_), SOAP_OK);
    int type = 0;
    void* object = soap_getelement(&ctx_, nullptr, &type);
    // Detached before the checks, because `in` is destroyed at the end of each round.
    ctx_.is = nullptr;
    if (c.type) {
      EXPECT_NE(object, nullptr);
      EXPECT_EQ(type, c.type);
    } else {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(ctx_.error, SOAP_TAG_MISMATCH);
    }
  }
}

TEST_F(MessageRules, DefaultNamespaceTableHasAllThirteenPrefixes) {
  int count = 0;
  // The table ends with an entry whose id is null, which the loop does not count, so 13 entries
  // have the indexes 0 to 12.
  for (const Namespace* n = namespaces; n->id; ++n) ++count;
  EXPECT_EQ(count, 13);
  EXPECT_STREQ(namespaces[12].id, "ns9");
  // The two literals are joined at compile time, so the setting must be a string literal. It is
  // the domain in the table compiled into the program.
  EXPECT_STREQ(namespaces[12].ns, "http://service.weightupload." SVC_DEFAULT_NAMESPACE_DOMAIN);
}

TEST_F(MessageRules, EngineMadeObjectsBelongToTheContext) {
  size_t size = 0;
  // A count of -1 asks for a single object and a count of zero or more for an array. In both cases
  // the context records the allocation and owns it, so the test must not delete the result.
  auto* one = soap_instantiate__ns9__WeightBind_USCOREserviceResponse(&ctx_, -1, nullptr, nullptr, &size);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->soap, &ctx_);
  EXPECT_EQ(one->out, nullptr);
  EXPECT_EQ(one->soap_type(), SOAP_TYPE__ns9__WeightBind_USCOREserviceResponse);
  auto* three = soap_instantiate__ns9__WeightBind_USCOREserviceResponse(&ctx_, 3, nullptr, nullptr, &size);
  ASSERT_NE(three, nullptr);
  // For an array, `size` receives the bytes of all the elements together, not of one.
  EXPECT_EQ(size, 3 * sizeof(_ns9__WeightBind_USCOREserviceResponse));
  // Checks the last element, since every object in the array needs its own link to the context and
  // not just the first.
  EXPECT_EQ(three[2].soap, &ctx_);
  // soap_destroy in TearDown deletes both; ASan reports it otherwise.
}

}  // namespace
