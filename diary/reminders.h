// When appointment reminders fall due, and which have been delivered. Start
// and end are instants in the system zone, so a reminder comes its minutes
// before the start in real time, also across a change of the clocks; one due
// while no check could run comes at the next check, once, while its
// appointment lasts; so does one already due when the program starts.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "diary/records.h"
#include "diary/zones.h"

namespace quilmo::diary {

/// "<appointment id>|<occurrence date>|<minutes before>|<method>"
std::string reminder_key(const AppointmentOccurrence& occurrence);

/// The instant a reminder falls due: nothing for one that is off, an appointment
/// without a specific time, or a later day of a multi-day instance.
std::optional<UtcSeconds> reminder_due_at(const AppointmentOccurrence& occurrence,
                                          const std::string& zone);

class ReminderTracker {
  public:
    /// The reminders due now and not yet delivered, each now counted as delivered.
    std::vector<AppointmentOccurrence> take_due(const std::vector<Appointment>& appointments,
                                                UtcSeconds now, const Date& today,
                                                const std::string& zone);

  private:
    std::vector<std::pair<AppointmentOccurrence, UtcSeconds>> candidates(
        const std::vector<Appointment>& appointments, UtcSeconds now, const Date& today,
        const std::string& zone) const;
    std::set<std::string> fired_;
};

}  // namespace quilmo::diary
