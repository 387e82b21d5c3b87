#pragma once

namespace velled {

class CalendarCodec;

// The service module's iCalendar codec, over libical; one for the life of the process.
const CalendarCodec* icalCalendarCodec();

} // namespace velled
