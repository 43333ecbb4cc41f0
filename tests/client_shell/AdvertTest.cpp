// The advert carousel: the portal's list, the cache file and the pictures folder, what
// the header shows and which page a click opens; bad answers and unsafe picture names.
#include <cairo.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>

#include "BrowserRecorder.h"
#include "ShellTestSupport.h"
#include "WorkerThreads.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

// A header-sized picture in one colour with a white band, as PNG bytes.
std::string PngBytes(double r, double g, double b) {
  // The picture is 800 by 240 pixels, and the white band covers x 200 to 600 and y 100 to 140, so
  // a screenshot shows a turn by its colour and a distorted picture by its band.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 240);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 200, 100, 400, 40);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string out;
  // Cairo hands over the PNG in several pieces, so the callback appends to the string. It captures
  // nothing, because cairo takes a plain function pointer; the target string travels through the
  // closure argument instead.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int size) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), size);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(surface);
  return out;
}

// Slots count from 1: Slot(1) gives "PC2_INDEX_TOP_S1". The tests below also use Slot(11), which
// the client keeps in its cache file without showing it.
std::string Slot(int k) { return "PC2_INDEX_TOP_S" + std::to_string(k); }

// A copy of the carousel's state taken at one moment, which the test thread can check without
// touching the window. With three adverts, first and current start at 1, so the advert being shown
// is urls[current - 1].
struct Carousel {
  int count = 0, first = 0, current = 0;
  int defaultAdvert = 0;
  bool timer = false;
  CRect left, right;
  std::vector<std::string> urls;  // of the adverts shown, in order
};

// A test first seeds the cache and the pictures folder and scripts the portal, then creates the
// client, which already reads the cache while it starts. RunAdvertThread then brings in the
// portal's list. Results are checked in three places: the window through Read, the file through
// CachedEntries, and the opened pages through browser_.
class Adverts : public ::testing::Test {
 protected:
  // Real time: the carousel turns every 5 s, far apart from the clicks.
  fs::path Cache() const { return env_.LogFolder() / "TheLinks.xml"; }
  fs::path Pictures() const { return env_.LogFolder() / "CommercialPictures"; }

  void WriteCache(const std::vector<fake::AdvertEntry>& entries) {
    fs::create_directories(env_.LogFolder());
    // Binary mode keeps the "\r\n" as written. The stream is a temporary, so the file is flushed
    // and closed by the end of this statement, before a client can open it.
    std::ofstream(Cache(), std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                             << fake::PortalLists::AdvertList(entries);
  }
  void WritePicture(const std::string& name, const std::string& bytes) {
    fs::create_directories(Pictures());
    std::ofstream(Pictures() / name, std::ios::binary) << bytes;
  }
  // Parses the file on disk, not the client's memory. A missing or malformed file gives an empty
  // list, so callers assert the size before they index into it.
  std::vector<fake::AdvertEntry> CachedEntries() const {
    pugi::xml_document doc;
    std::vector<fake::AdvertEntry> out;
    if (!doc.load_file(Cache().c_str())) return out;
    // An element missing from an entry gives an empty string here, since pugixml's child_value
    // never returns null.
    for (pugi::xml_node n : doc.child("request").children("advertlist"))
      out.push_back({n.child_value("name"), n.child_value("url"), n.child_value("timestamp"), n.child_value("address")});
    return out;
  }

  // The advert thread as the window's start runs it; waits until it has ended.
  static void RunAdvertThread(ClientWindows& client) {
    // Has to be in place before StartWorker below, which looks to this script for what the worker
    // does: here the program's real ThreadUpdatePictures.
    client.Main().scripts[Worker::UpdatePictures] = [](ScriptedMainDlg& w) { ThreadUpdatePictures(&w); };
    HANDLE thread = nullptr;
    client.OnUiThread([&] { thread = client.Main().StartWorker(Worker::UpdatePictures); });
    // Fatal assertions need a function returning void, which is why this helper returns nothing. A
    // failure ends only the helper, and the calling test goes on.
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 120000), WAIT_OBJECT_0);
    // An empty task that makes one more pass through the UI thread, so that what the worker left
    // for the window gets its turn before the caller reads the carousel.
    client.OnUiThread([] {});
  }

  static Carousel Read(ClientWindows& client) {
    Carousel c;
    // Everything is read within one UI-thread task, so the values belong together. The advert
    // pointers are followed only in here and just their addresses are copied out, so the snapshot
    // stays valid when the client rebuilds its list.
    client.OnUiThread([&] {
      CTrelm_NewDlg& w = client.Main();
      c.count = g_iAdvertCount;
      c.first = g_iAdvertFirst;
      c.current = g_iAdvertCurrent;
      c.defaultAdvert = w.m_bDefaultAdvert;
      c.timer = w.m_bAdvertTimer;
      c.left = w.m_rcLeftArrow;
      c.right = w.m_rcRightArrow;
      for (const AdvertInfo* a : w.m_vecShownAdverts) c.urls.push_back(a->url);
    });
    return c;
  }

  // Must stay above browser_, whose initializer asks it for the home folder; members are built in
  // the order of their declaration.
  Environment env_;
  BrowserRecorder browser_{env_.Home()};
};

// The name is what follows the last slash, backslash or colon: "..\..\evil.png" and "C:evil.png"
// both give "evil.png". A query stays part of the name. Nothing, "." and ".." give an empty name,
// as do a null address and a name of 300 characters.
TEST(AdvertPictureName, OnlyAPlainNameInsideTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://p/adverts/top1.jpg", "top1.jpg"},
      {"http://p/adverts/a.png?v=2", "a.png?v=2"},
      {"http://p/adverts/..\\..\\evil.png", "evil.png"},
      {"http://p/adverts/C:evil.png", "evil.png"},
      {"C:\\Windows\\evil.png", "evil.png"},
      {"http://p/adverts/", ""},
      {"http://p/adverts/..", ""},
      {"http://p/adverts/.", ""},
      {"", ""},
      {"plain.png", "plain.png"},
  };
  for (const auto& [address, name] : cases) EXPECT_EQ(AdvertPictureName(address), name) << address;
  EXPECT_EQ(AdvertPictureName(nullptr), "");
  EXPECT_EQ(AdvertPictureName(("http://p/" + std::string(300, 'x')).c_str()), "");
}

TEST_F(Adverts, FirstRunFillsTheCacheAndTurnsThroughThreePictures) {
  auto& lists = env_.Lists();
  const double colours[3][3] = {{0.8, 0.2, 0.2}, {0.2, 0.6, 0.2}, {0.2, 0.3, 0.8}};
  std::vector<fake::AdvertEntry> portal;
  for (int k = 1; k <= 3; ++k) {
    const std::string picture = "top" + std::to_string(k) + ".png";
    lists.SetPicture(picture, PngBytes(colours[k - 1][0], colours[k - 1][1], colours[k - 1][2]));
    portal.push_back({Slot(k), "http://127.0.0.1/page" + std::to_string(k), "100", lists.PictureUrl(picture)});
  }
  lists.Script(fake::PortalList::Adverts, {fake::PortalLists::Xml(fake::PortalLists::AdvertList(portal))});

  ClientWindows client;
  Carousel start = Read(client);
  // Without a cache file the built-in picture stands in, and it counts as one advert.
  EXPECT_EQ(start.count, 1);
  EXPECT_EQ(start.defaultAdvert, 1);
  // The carousel turns every 5 program seconds: it stands still while the test reads and
  // clicks it.
  const plat::ClockHold hold;
  RunAdvertThread(client);

  // The cache: the declaration line, then the three adverts in the portal's order.
  std::ifstream in(Cache(), std::ios::binary);
  std::string firstLine;
  // getline drops the "\n" but the binary stream keeps the "\r", so the expected text below ends
  // in "\r".
  std::getline(in, firstLine);
  EXPECT_EQ(firstLine, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r");
  const auto cached = CachedEntries();
  ASSERT_EQ(cached.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(cached[k].name, portal[k].name);
    EXPECT_EQ(cached[k].url, portal[k].url);
    EXPECT_EQ(cached[k].address, portal[k].address);
  }
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(fs::exists(Pictures() / ("top" + std::to_string(k) + ".png")));

  Carousel c = Read(client);
  EXPECT_EQ(c.count, 3);
  EXPECT_EQ(c.first, 1);
  EXPECT_EQ(c.current, 1);
  EXPECT_EQ(c.defaultAdvert, 0);
  EXPECT_TRUE(c.timer);
  // The arrows are 35 pixels square and mirror each other: the left one starts 17 pixels from the
  // edge, and the right one ends at 783, 17 short of the picture's width of 800.
  EXPECT_EQ(c.left, CRect(17, 114, 52, 149));
  EXPECT_EQ(c.right, CRect(748, 114, 783, 149));
  EXPECT_EQ(c.urls, (std::vector<std::string>{portal[0].url, portal[1].url, portal[2].url}));
  at::WaitIdle(client.MainHwnd());
  EXPECT_TRUE(at::SavePng(client.MainHwnd(), PngPath("main_adverts_shown.png")));

  // A click on the picture opens its page; the right arrow turns to the next one.
  at::ClickAt(client.MainHwnd(), {200, 90});
  EXPECT_EQ(browser_.WaitFor(1), std::vector<std::string>{portal[0].url});
  // The point (765, 130) lies inside the right arrow (748 to 783, 114 to 149), while (200, 90) is
  // outside both arrows and so counts as a click on the picture.
  at::ClickAt(client.MainHwnd(), {765, 130});
  // Back over the picture, which holds the carousel still.
  at::MouseMove(client.MainHwnd(), {200, 90});
  at::WaitIdle(client.MainHwnd());
  EXPECT_EQ(Read(client).current, 2);
  at::ClickAt(client.MainHwnd(), {200, 90});
  // The recorder keeps earlier pages, so the list holds the first click's page as well as the
  // second's.
  EXPECT_EQ(browser_.WaitFor(2), (std::vector<std::string>{portal[0].url, portal[1].url}));
}

TEST_F(Adverts, TheCacheFollowsThePortalEntryByEntry) {
  auto& lists = env_.Lists();
  const std::string red = PngBytes(0.8, 0.1, 0.1);
  // Each entry meets a different fate: S1 is updated, S2 stays because its stamp is equal, S5 is
  // dropped because the portal no longer lists it, the foreign name goes at the start, and S11
  // survives although the portal does not list it.
  WriteCache({{Slot(1), "http://127.0.0.1/old1", "100", lists.PictureUrl("s1.png")},
              {Slot(2), "http://127.0.0.1/old2", "100", lists.PictureUrl("s2.png")},
              {Slot(5), "http://127.0.0.1/old5", "100", lists.PictureUrl("s5.png")},
              {"OTHER_BANNER", "http://127.0.0.1/other", "1", lists.PictureUrl("other.png")},
              {Slot(11), "http://127.0.0.1/old11", "1", lists.PictureUrl("s11.png")}});
  for (const char* name : {"s1.png", "s2.png", "s5.png", "other.png"}) WritePicture(name, red);
  // These two pictures exist only at the portal, so finding s1b.png in the folder later proves a
  // download.
  lists.SetPicture("s1b.png", PngBytes(0.1, 0.1, 0.8));
  lists.SetPicture("s3.png", PngBytes(0.1, 0.7, 0.1));
  lists.Script(fake::PortalList::Adverts,
               {fake::PortalLists::Xml(fake::PortalLists::AdvertList(
                   {{Slot(1), "http://127.0.0.1/new1", "200", lists.PictureUrl("s1b.png")},
                    {Slot(2), "http://127.0.0.1/changed2", "100", lists.PictureUrl("s2.png")},
                    {Slot(3), "http://127.0.0.1/new3", "50", lists.PictureUrl("s3.png")}}))});

  ClientWindows client;
  // The start shows the cache: the foreign entry and its picture are gone, S11 is kept
  // in the file but never shown.
  EXPECT_FALSE(fs::exists(Pictures() / "other.png"));
  Carousel start = Read(client);
  EXPECT_EQ(start.urls, (std::vector<std::string>{"http://127.0.0.1/old1", "http://127.0.0.1/old2", "http://127.0.0.1/old5"}));

  RunAdvertThread(client);
  const auto cached = CachedEntries();
  std::vector<std::string> names;
  for (const auto& e : cached) names.push_back(e.name);
  // Surviving entries keep their places and a new one goes to the end, which puts S3 after S11.
  EXPECT_EQ(names, (std::vector<std::string>{Slot(1), Slot(2), Slot(11), Slot(3)}));
  ASSERT_EQ(cached.size(), 4u);
  EXPECT_EQ(cached[0].url, "http://127.0.0.1/new1");  // a later time stamp updates
  EXPECT_EQ(cached[0].timestamp, "200");
  EXPECT_EQ(cached[0].address, lists.PictureUrl("s1b.png"));
  EXPECT_EQ(cached[1].url, "http://127.0.0.1/old2");  // an equal one does not
  EXPECT_FALSE(fs::exists(Pictures() / "s5.png"));    // gone from the portal: removed
  EXPECT_TRUE(fs::exists(Pictures() / "s1.png"));     // the old picture stays
  EXPECT_TRUE(fs::exists(Pictures() / "s1b.png"));    // the new one came with the reload

  Carousel c = Read(client);
  EXPECT_EQ(c.urls, (std::vector<std::string>{"http://127.0.0.1/new1", "http://127.0.0.1/old2", "http://127.0.0.1/new3"}));
  EXPECT_EQ(c.count, 3);
}

// Time stamps at the ends of a 64-bit number are compared, never subtracted.
TEST_F(Adverts, TimeStampsAtTheEndsOfTheirRangeCompare) {
  auto& lists = env_.Lists();
  const std::string grey = PngBytes(0.4, 0.4, 0.4);
  // Subtracting would turn both results round in 64 bits. For S1 the difference is 2^64 - 1, which
  // wraps to -1 and looks earlier; for S2 it is -2^63 - 1, which wraps to 2^63 - 1 and looks
  // later.
  WriteCache({{Slot(1), "http://127.0.0.1/old1", "-9223372036854775808", lists.PictureUrl("one.png")},
              {Slot(2), "http://127.0.0.1/old2", "1", lists.PictureUrl("two.png")}});
  WritePicture("one.png", grey);
  WritePicture("two.png", grey);
  lists.Script(fake::PortalList::Adverts,
               {fake::PortalLists::Xml(fake::PortalLists::AdvertList(
                   {{Slot(1), "http://127.0.0.1/new1", "9223372036854775807", lists.PictureUrl("one.png")},
                    {Slot(2), "http://127.0.0.1/new2", "-9223372036854775808", lists.PictureUrl("two.png")}}))});
  ClientWindows client;
  RunAdvertThread(client);
  const auto cached = CachedEntries();
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(cached[0].url, "http://127.0.0.1/new1") << "a later stamp updates";
  EXPECT_EQ(cached[0].timestamp, "9223372036854775807");
  EXPECT_EQ(cached[1].url, "http://127.0.0.1/old2") << "an earlier one does not";
}

TEST_F(Adverts, BadAnswersAndPicturesLeaveTheCarouselRunning) {
  auto& lists = env_.Lists();
  const std::string green = PngBytes(0.1, 0.6, 0.1);
  WriteCache({{Slot(1), "http://127.0.0.1/one", "100", lists.PictureUrl("one.png")},
              {Slot(2), "http://127.0.0.1/two", "100", lists.PictureUrl("two.png")}});
  WritePicture("one.png", green);
  WritePicture("two.png", green);
  struct Case {
    const char* name;
    fake::JsonAnswer answer;
  };
  const Case cases[] = {
      {"malformed list", fake::PortalLists::Xml("<request><advertlist><name>" + Slot(1) + "</name><url>http://x")},
      {"server error", [] {
         fake::JsonAnswer a = fake::PortalLists::Xml("<html>busy</html>");
         // The status alone has to make the client refuse this answer, whatever the body holds.
         a.status = 500;
         return a;
       }()},
      {"no adverts", fake::PortalLists::Xml("<request></request>")},
  };
  // One client goes through all the cases in turn, so each answer must leave the carousel and the
  // cache intact for the next. An empty list counts as a bad answer too: it does not clear the
  // cache, whereas a list that merely lacks an entry removes it.
  ClientWindows client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists.Script(fake::PortalList::Adverts, {c.answer});
    RunAdvertThread(client);
    EXPECT_EQ(Read(client).urls, (std::vector<std::string>{"http://127.0.0.1/one", "http://127.0.0.1/two"}));
    EXPECT_EQ(CachedEntries().size(), 2u);
  }
  const std::string log = env_.LogText();
  // The log is searched once after all the cases, so these checks show that each line was written,
  // not which case wrote it.
  EXPECT_NE(log.find("ParseCommercialInfoFromPHP() Failed!"), std::string::npos);
  EXPECT_NE(log.find("dwStateCode != HTTP_STATUS_OK"), std::string::npos);
}

TEST_F(Adverts, APictureThatIsNoPictureIsLeftOutWithALogLine) {
  auto& lists = env_.Lists();
  lists.SetPicture("good.png", PngBytes(0.7, 0.4, 0.1));
  lists.SetPicture("bad.png", "<html><body>not found</body></html>");
  // A picture that comes slowly holds up only the worker.
  lists.SetPicture("slow.png", PngBytes(0.3, 0.3, 0.3), std::chrono::milliseconds(1500));
  lists.Script(fake::PortalList::Adverts,
               {fake::PortalLists::Xml(fake::PortalLists::AdvertList(
                   {{Slot(1), "http://127.0.0.1/good", "1", lists.PictureUrl("good.png")},
                    {Slot(2), "http://127.0.0.1/bad", "1", lists.PictureUrl("bad.png")},
                    {Slot(3), "http://127.0.0.1/slow", "1", lists.PictureUrl("slow.png")}}),
                   std::chrono::milliseconds(1500))});
  ClientWindows client;
  // The same start as in RunAdvertThread but without the wait, because the click below has to fall
  // while the worker is still held up by the 1.5-second list answer.
  client.Main().scripts[Worker::UpdatePictures] = [](ScriptedMainDlg& w) { ThreadUpdatePictures(&w); };
  HANDLE thread = nullptr;
  client.OnUiThread([&] { thread = client.Main().StartWorker(Worker::UpdatePictures); });
  // While the portal stalls, the header still answers: the built-in picture opens the
  // web site's home page.
  at::ClickAt(client.MainHwnd(), {200, 90});
  const std::string home = "http://127.0.0.1:" + std::to_string(env_.Service().Port()) + "/NewZolvi/App/Home/";
  EXPECT_EQ(browser_.WaitFor(1), std::vector<std::string>{home});
  ASSERT_EQ(WaitForSingleObject(thread, 120000), WAIT_OBJECT_0);
  EXPECT_EQ(Read(client).urls, (std::vector<std::string>{"http://127.0.0.1/good", "http://127.0.0.1/slow"}));
  // The client's log is in GBK and this source is in UTF-8, so the text is converted before the
  // search.
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("广告图片无法显示：bad.png")), std::string::npos);
}

TEST_F(Adverts, UnsafePictureNamesNeverLeaveTheFolder) {
  auto& lists = env_.Lists();
  // The base ends in a slash, so the first advert's address has no picture name at all. The
  // second's is "..", and the third and fourth both come down to "evil.png".
  const std::string base = "http://127.0.0.1:" + std::to_string(env_.Service().Port()) + "/adverts/";
  lists.SetPicture("evil.png", PngBytes(0.5, 0.1, 0.5));
  lists.Script(fake::PortalList::Adverts,
               {fake::PortalLists::Xml(fake::PortalLists::AdvertList({{Slot(1), "http://127.0.0.1/a", "1", base},
                                                                      {Slot(2), "http://127.0.0.1/b", "1", base + ".."},
                                                                      {Slot(3), "http://127.0.0.1/c", "1", base + "C:evil.png"},
                                                                      {Slot(4), "javascript:alert(1)", "1", base + "x/../evil.png"}}))});
  ClientWindows client;
  RunAdvertThread(client);
  // Walks the whole home folder and matches any name containing "evil", so a file that landed
  // elsewhere, or under a longer name, is found as well.
  for (const auto& entry : fs::recursive_directory_iterator(env_.Home())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.find("evil") != std::string::npos) {
      EXPECT_EQ(entry.path().parent_path(), Pictures()) << entry.path();
    }
  }
  // Without this check the loop above would also pass if no picture had been stored at all.
  EXPECT_TRUE(fs::exists(Pictures() / "evil.png"));
  // Only web addresses go to the browser: the fourth advert's page is refused.
  Carousel c = Read(client);
  // The two adverts without a usable picture name are left out, so position 1 is now the third
  // advert and position 2 the fourth.
  ASSERT_EQ(c.urls.size(), 2u);
  // Clicks are input, handled after what the test hands the UI thread: each is awaited.
  client.OnUiThread([&] { g_iAdvertCurrent = 2; });
  at::ClickAt(client.MainHwnd(), {200, 90});
  at::WaitIdle(client.MainHwnd());
  client.OnUiThread([&] { g_iAdvertCurrent = 1; });
  at::ClickAt(client.MainHwnd(), {300, 100});  // elsewhere: no double click
  at::WaitIdle(client.MainHwnd());
  // The refused page was clicked first, so had it reached the browser it would stand ahead of this
  // one in the list.
  EXPECT_EQ(browser_.WaitFor(1), std::vector<std::string>{"http://127.0.0.1/c"});
}

}  // namespace
