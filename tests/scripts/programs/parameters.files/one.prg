PARAMETERS only
? "one ran"
