// drivehost commands.
