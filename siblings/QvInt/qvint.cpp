// QvInt stand-in (filled in with its services)
