// Notes and their bounded list: order kept, the bound counted in text, one line saying
// how many were dropped; a failed status always says why.
#include "support/notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

TEST(NoteList, GivesItsNotesInOrderAndEmptiesOnTake) {
  NoteList list;
  EXPECT_TRUE(list.empty());
  list.Add(Note::Info("one", 1));
  list.Add(Notes{Note::Warning("two", 2), Note::Error("three", 3, true)});
  EXPECT_FALSE(list.empty());
  const Notes taken = list.Take();
  EXPECT_EQ(NoteTexts(taken), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(taken[2].level, NoteLevel::Error);
  EXPECT_TRUE(taken[2].show);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.Take().empty());
}

// Past the bound the first notes are kept and one more says how many were dropped;
// the next drain starts afresh.
TEST(NoteList, KeepsTheFirstNotesUpToItsBound) {
  NoteList list(10);
  for (int i = 0; i < 6; ++i) list.Add(Note::Info("abcd", i));
  const Notes taken = list.Take();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].text, "abcd");
  EXPECT_EQ(taken[1].code, 1);
  EXPECT_EQ(taken[2].text, "4 more log lines of this packet dropped");
  EXPECT_EQ(taken[2].code, 4);
  list.Add(Note::Info("abcd", 9));
  EXPECT_EQ(list.Take().size(), 1u);
}

TEST(Status, AFailureAlwaysSaysWhy) {
  EXPECT_TRUE(Status::Ok().ok());
  EXPECT_EQ(Status::Failed("").reason, "failed");
  const Status failed = Status::Failed("disk full", {Note::Error("cannot write", 1)});
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.reason, "disk full");
  EXPECT_EQ(failed.notes.size(), 1u);
}

TEST(Notes, AppendKeepsTheOrder) {
  Notes notes = {Note::Info("a", 0)};
  Append(notes, {Note::Info("b", 0), Note::Info("c", 0)});
  Notes empty;
  Append(empty, notes);
  EXPECT_EQ(NoteTexts(empty), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace tessel
