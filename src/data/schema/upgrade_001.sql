-- Version 1: the application's own tables beside the seventeen that other programs share.
-- A database with those seventeen alone (version 0) gets them; nothing else changes.
-- Same text for every engine; statements end with a semicolon at the end of a line.
-- Each step runs inside the one transaction of an upgrade, after the steps before it.

CREATE TABLE IF NOT EXISTS BUL00018 (
  tipo integer NOT NULL,
  id integer NOT NULL,
  desde bigint,
  puesto varchar(255),
  proceso integer,
  PRIMARY KEY (tipo, id)
);

CREATE TABLE IF NOT EXISTS BUL00019 (
  clave varchar(40) NOT NULL PRIMARY KEY,
  valor varchar(255)
);
