// Stands in for the sources of a library area that has none yet.
