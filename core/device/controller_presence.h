// Whether the controller is there, as the link has met it: the one place that knows. The link
// step says whether it answers (the window too, as it opens the link), the window's status
// decode whether it runs only its loader (the step forgets that as the link goes down); whoever
// meets an unplug
// (the link step or any exchange) says that it left; any reply that answers a request says
// that it is back. Everyone else asks here. GUI thread only, like the link's exchanges.
#pragma once

// The link step's verdict: the controller answers (the link is up).
bool controller_answers();
// It runs only its firmware loader (a status reply said so; forgotten when the link goes down).
bool controller_in_loader();
// It left and has not answered since, or the link has no device open: nothing sent can be
// answered or proven. Never decided from an error record, whose text type and code a
// controller's refusal may carry too.
bool controller_gone();
// Its unplug, met by anyone and not yet taken by the link step. Only the link step clears it:
// it tells the step that the controller left, even when it has answered again since (a
// restart after a download).
bool controller_unplug_unseen();

// The link step's verdicts.
void presence_set_answers(bool answers);
// True when the loader state changed.
bool presence_set_loader(bool in_loader);
// An unplug met by anyone: gone, and unseen by the link step until it takes it.
void presence_unplugged();
// A reply answered a request: whatever left before is back.
void presence_answered();
// The link step took the unplug.
void presence_unplug_taken();

void presence_reset_for_tests();
