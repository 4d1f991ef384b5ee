#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/output/MessageRecord.h"
#include "engine/output/WriteMessageRecord.h"
#include "tests/engine/output/ConverterFixtures.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace converter_test;

const unsigned int kSubject = 0x0037001F;
const unsigned int kImportance = 0x00170003;

// A conversion that threw ends its record where it threw: the writer writes
// what came before and throws the same exception there. Inside an attached
// message that leaves the attached message as far as it got, and nothing of
// its parent after it.
TEST(WriteMessageRecord, ThrowsTheFailureAtItsPlace) {
  if (TemplatePath(true).empty()) GTEST_SKIP() << "no generated template";
  const TestStore store = CopyTemplate("engine/output/record_failure");
  const boost::shared_ptr<pstlib::message> message = store.NewMessage();

  MessageRecord record;
  record.SetUnicode(kSubject, L"Outer");
  MessageRecord* inner = record.AddAttachedMessage(true);
  inner->SetUnicode(kSubject, L"Inner");
  inner->SetLong(kImportance, 2);
  inner->Fail(std::make_exception_ptr(std::invalid_argument("conversion failure")));

  EXPECT_THROW(
      {
        try {
          WriteMessageRecord(record, message);
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "conversion failure");
          throw;
        }
      },
      std::invalid_argument);
  EXPECT_EQ(Text(*message->get_property_bag(), kSubject), L"Outer");
  ASSERT_EQ(message->attached_messages().size(), 1u);
  const pstlib::property_bag& attached = *message->attached_messages()[0].second->get_property_bag();
  EXPECT_EQ(Text(attached, kSubject), L"Inner");
  EXPECT_EQ(attached.get_value_4(kImportance), 2u);
}

}  // namespace
