// The stream writer's book of receipts: for a tick, whether every reader read it, some reader
// lost it, or it is still on its way; and the readers' receipts reaching the master through the
// server.
#include "roomnet/stream_receipts.h"
#include "net_fixture.h"

namespace nettest {
namespace {

using rt::StreamDelivery;

TEST(StreamReceiptBook, SaysForATickWhetherEveryReaderReadIt) {
  net::StreamReceiptBook book;
  book.Begin({}, 10);
  EXPECT_FALSE(book.tracking());  // nobody reads
  book.Begin({2}, 10);
  EXPECT_EQ(book.DeliveryOf(9), StreamDelivery::Untracked);  // the reader has not said yet
  // Read: 40, and of the 32 before it 39, 38 and 8 (bits 0, 1 and 31).
  book.Add(2, 40, 0b11u | (1u << 31));
  book.Begin({2}, 41);
  ASSERT_TRUE(book.tracking());
  const struct {
    uint32_t tick;
    StreamDelivery expected;
  } cases[] = {
      {41, StreamDelivery::InFlight}, {40, StreamDelivery::Read}, {39, StreamDelivery::Read},
      {38, StreamDelivery::Read},     {37, StreamDelivery::Lost}, {9, StreamDelivery::Lost},
      {8, StreamDelivery::Read},      {7, StreamDelivery::Lost},  {1, StreamDelivery::Lost},
  };
  for (const auto& c : cases) EXPECT_EQ(book.DeliveryOf(c.tick), c.expected) << c.tick;
  // An older receipt changes nothing; another for the same tick adds what it read.
  book.Add(2, 30, ~0u);
  EXPECT_EQ(book.DeliveryOf(37), StreamDelivery::Lost);
  book.Add(2, 40, 1u << 2);
  EXPECT_EQ(book.DeliveryOf(37), StreamDelivery::Read);
}

TEST(StreamReceiptBook, EveryReaderCountsAndAStaleOrNewReaderIsNotTracked) {
  net::StreamReceiptBook book;
  book.Begin({2, 3}, 20);
  const uint32_t generation = book.generation();
  book.Add(2, 19, 1u);
  EXPECT_FALSE(book.tracking());  // reader 3 has not said
  book.Add(3, 18, 0u);
  ASSERT_TRUE(book.tracking());
  EXPECT_EQ(book.DeliveryOf(18), StreamDelivery::Read);
  EXPECT_EQ(book.DeliveryOf(19), StreamDelivery::InFlight);  // reader 3 has not got that far
  EXPECT_EQ(book.DeliveryOf(17), StreamDelivery::Lost);      // reader 3 missed it
  // Silent for too long: no longer tracked.
  book.Begin({2, 3}, 18 + net::StreamReceiptBook::kStaleTicks + 1);
  EXPECT_FALSE(book.tracking());
  EXPECT_EQ(book.generation(), generation);
  // Another set of readers: a new generation, and the one who left is forgotten.
  book.Begin({2}, 50);
  EXPECT_NE(book.generation(), generation);
  book.Add(2, 49, 0u);
  EXPECT_TRUE(book.tracking());
  book.Begin({2, 3}, 50);
  EXPECT_FALSE(book.tracking());
  book.Clear();
  EXPECT_FALSE(book.tracking());
}

TEST(StreamReceiptBook, TheReaderReceiptsTheMastersTicksThroughTheServer) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  a.net().SetSerializationRate(25);
  a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Items(b).size() == 1; }));
  const uint32_t tick = a.net().nextStreamTick() + 2;  // one the reader has its item for
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    return a.net().streamReceipts().tracking() && a.net().streamReceipts().DeliveryOf(tick) == StreamDelivery::Read;
  }));
  // The reader's own stream (it writes none) is never receipted.
  EXPECT_FALSE(b.net().streamReceipts().tracking());
}

}  // namespace
}  // namespace nettest
