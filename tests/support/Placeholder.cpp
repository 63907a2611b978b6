// Fixture builders live beside this file.
