-- Version 3: a numbering claim says which installation holds it (host names repeat on
-- cloned computers) and when its pass last showed it was alive, by the database's clock
-- (each workstation's own clock may be off). Claims already there keep both empty and
-- are judged as before: by host name, and by their start.

ALTER TABLE BUL00018 ADD COLUMN equipo varchar(40);

ALTER TABLE BUL00018 ADD COLUMN visto bigint;
