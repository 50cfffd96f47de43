// Tests only: the library as a freshly loaded process has it, again and again
// in one process. Tests that run one after another must see nothing of each
// other: no registered client, no camera record, no option word, no scripted
// dialog, no injected step code of the test before.
#pragma once

// Takes the copy of the library's words that every later reset gives back.
// Call it once, before the first test touches the library; a second call
// changes nothing.
void RememberLoadStateForTests();

// Ends what a test left running (the pool-update thread, registered clients
// and the objects their start-up made), then returns every mutable global of
// the library to the copy above, or its module to the state it starts in.
// Without a copy taken before, the state found now is remembered and kept.
// Call it with no other thread inside the library.
void ResetLibraryForTests();
