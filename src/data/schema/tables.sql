-- Tables and indexes of the Bultera database, the same text for SQLite and PostgreSQL.
-- Run by the loader one statement at a time: each statement ends with a semicolon at the end
-- of a line. IF NOT EXISTS lets it run again on a database where some tables already exist.
-- Identifiers are unquoted and the statements may write a column in any case: PostgreSQL
-- folds them to lower case and SQLite matches them without regard to case. Dates are
-- yyyyMMdd text and times hh:nn:ss text, compared as text. Text widths are at least what the
-- entry windows allow, so a value the operator could type is never refused for its length
-- (SQLite does not enforce them).

-- packages: every column but id stays empty until the save that follows the key reservation
CREATE TABLE IF NOT EXISTS BUL00001 (
  id integer PRIMARY KEY,
  fecha varchar(10),
  moneda varchar(20),
  idModoDeDistribucion integer,
  valorDelFlete double precision,
  altura double precision,
  valorSeguro double precision,
  largo double precision,
  idMetodoDePago integer,
  receptorTelefono varchar(50),
  receptorDireccion varchar(200),
  receptorDireccionNumero varchar(50),
  receptorDireccionOtrosDatos varchar(200),
  receptorCiudad varchar(200),
  receptorDocumento varchar(50),
  receptorIdTipoDocumento integer,
  receptorEmail varchar(200),
  receptorNombre varchar(200),
  receptorCodigoPostal varchar(30),
  receptorIdEstado integer,
  remitenteDireccion varchar(200),
  remitenteDireccionNumero varchar(50),
  remitenteDireccionOtrosDatos varchar(200),
  remitenteCiudad varchar(200),
  remitenteIdPais integer,
  remitenteEmail varchar(200),
  remitenteNombre varchar(200),
  remitenteCodigoPostal varchar(30),
  remitenteDireccionWeb varchar(200),
  trackingnumber varchar(50),
  peso double precision,
  ancho double precision,
  parcela varchar(50),
  receptorBusqueda varchar(400),
  remitenteBusqueda varchar(400)
);
CREATE INDEX IF NOT EXISTS bul00001_trackingnumber_ix ON BUL00001 (trackingnumber);
CREATE INDEX IF NOT EXISTS bul00001_fecha_ix ON BUL00001 (fecha);
CREATE INDEX IF NOT EXISTS bul00001_receptornombre_ix ON BUL00001 (receptorNombre);

-- merchandise lines of a package, rewritten whole on every save
CREATE TABLE IF NOT EXISTS BUL00002 (
  id integer,
  orden integer,
  descripcion varchar(250),
  codigoHS varchar(20),
  cantidad double precision,
  valor double precision
);
CREATE INDEX IF NOT EXISTS bul00002_id_orden_ix ON BUL00002 (id, orden);

-- declared by the application but never read or written
CREATE TABLE IF NOT EXISTS BUL00003 (
  id integer,
  orden integer
);

-- settings, a single row without key
CREATE TABLE IF NOT EXISTS BUL00004 (
  usuario varchar(100),
  password varchar(100),
  account varchar(100),
  subaccount varchar(100),
  impresionapaisada integer,
  ImpresoraEtiquetas varchar(255),
  ImpresoraSacas varchar(255),
  host varchar(500)
);

-- distribution modes: id 1 standard, id 2 express (the bag window relies on it)
CREATE TABLE IF NOT EXISTS BUL00005 (
  id integer PRIMARY KEY,
  codigo varchar(20),
  descripcion varchar(100)
);
CREATE INDEX IF NOT EXISTS bul00005_codigo_ix ON BUL00005 (codigo);

-- payment-of-taxes methods
CREATE TABLE IF NOT EXISTS BUL00006 (
  id integer PRIMARY KEY,
  codigo varchar(20)
);
CREATE INDEX IF NOT EXISTS bul00006_codigo_ix ON BUL00006 (codigo);

-- recipient document types
CREATE TABLE IF NOT EXISTS BUL00007 (
  id integer PRIMARY KEY,
  codigo varchar(20)
);
CREATE INDEX IF NOT EXISTS bul00007_codigo_ix ON BUL00007 (codigo);

-- Brazilian states, looked up by code and by full name
CREATE TABLE IF NOT EXISTS BUL00008 (
  id integer PRIMARY KEY,
  codigo varchar(20),
  descripcion varchar(100)
);
CREATE INDEX IF NOT EXISTS bul00008_codigo_ix ON BUL00008 (codigo);
CREATE INDEX IF NOT EXISTS bul00008_descripcion_ix ON BUL00008 (descripcion);

-- countries
CREATE TABLE IF NOT EXISTS BUL00009 (
  id integer PRIMARY KEY,
  codigo varchar(20),
  pais varchar(100)
);
CREATE INDEX IF NOT EXISTS bul00009_codigo_ix ON BUL00009 (codigo);

-- declared by the application but never read or written
CREATE TABLE IF NOT EXISTS BUL00010 (
  id integer,
  codigo varchar(20),
  descripcion varchar(100)
);

-- currencies
CREATE TABLE IF NOT EXISTS BUL00011 (
  id integer PRIMARY KEY,
  codigo varchar(20),
  descripcion varchar(100)
);
CREATE INDEX IF NOT EXISTS bul00011_codigo_ix ON BUL00011 (codigo);

-- error texts of the postal service's replies: inserted without a column list, so the order is fixed
CREATE TABLE IF NOT EXISTS BUL00012 (
  tipo integer,
  id integer,
  orden integer,
  texto varchar(200)
);
CREATE INDEX IF NOT EXISTS bul00012_tipo_id_orden_ix ON BUL00012 (tipo, id, orden);

-- returned documents as Base64 text, 1000 characters a row: inserted without a column list, so the order is fixed
CREATE TABLE IF NOT EXISTS BUL00013 (
  tipo integer,
  subtipo integer,
  id integer,
  orden integer,
  texto1 varchar(200),
  texto2 varchar(200),
  texto3 varchar(200),
  texto4 varchar(200),
  texto5 varchar(200)
);
CREATE INDEX IF NOT EXISTS bul00013_tipo_subtipo_id_orden_ix ON BUL00013 (tipo, subtipo, id, orden);

-- bags
CREATE TABLE IF NOT EXISTS BUL00014 (
  id integer PRIMARY KEY,
  fecha varchar(10),
  bagcontent integer,
  CountryOfOrigin varchar(20),
  NroPrecinto varchar(100),
  ServiceSubClass varchar(10),
  TrackingNumber varchar(50),
  weightEmptyBag double precision
);
CREATE INDEX IF NOT EXISTS bul00014_trackingnumber_ix ON BUL00014 (TrackingNumber);
CREATE INDEX IF NOT EXISTS bul00014_nroprecinto_ix ON BUL00014 (NroPrecinto);

-- the packages of each bag, by tracking number
CREATE TABLE IF NOT EXISTS BUL00015 (
  id integer,
  orden integer,
  trackingnumber varchar(50)
);
CREATE INDEX IF NOT EXISTS bul00015_id_orden_ix ON BUL00015 (id, orden);
CREATE INDEX IF NOT EXISTS bul00015_trackingnumber_ix ON BUL00015 (trackingnumber);

-- dispatches
CREATE TABLE IF NOT EXISTS BUL00016 (
  id integer PRIMARY KEY,
  fechaalta varchar(10),
  fecha varchar(10),
  hora varchar(10),
  aerolinea varchar(100),
  vuelo varchar(50),
  aeroporigen varchar(10),
  aeroptrasb varchar(10),
  aeropdestino varchar(10),
  TrackingNumber varchar(50)
);
CREATE INDEX IF NOT EXISTS bul00016_trackingnumber_ix ON BUL00016 (TrackingNumber);
CREATE INDEX IF NOT EXISTS bul00016_fecha_ix ON BUL00016 (fecha);
CREATE INDEX IF NOT EXISTS bul00016_vuelo_ix ON BUL00016 (vuelo);

-- the bags of each dispatch
CREATE TABLE IF NOT EXISTS BUL00017 (
  id integer,
  idsaca integer
);
CREATE INDEX IF NOT EXISTS bul00017_id_idsaca_ix ON BUL00017 (id, idsaca);

-- numbering claims, read and written by this application alone: a record (tipo 1 package, 2 bag,
-- 3 dispatch) whose request to the postal service is under way, since when (seconds since
-- 1970), from which workstation and process. The key lets one pass alone hold a record.
CREATE TABLE IF NOT EXISTS BUL00018 (
  tipo integer NOT NULL,
  id integer NOT NULL,
  desde bigint,
  puesto varchar(255),
  proceso integer,
  equipo varchar(40),
  visto bigint,
  PRIMARY KEY (tipo, id)
);

-- what this database knows of itself, read and written by this application alone: its identity
-- (clave "identidad": made once, never changed, carried by numbering claims and kept replies)
-- and its schema version (clave "version").
CREATE TABLE IF NOT EXISTS BUL00019 (
  clave varchar(40) NOT NULL PRIMARY KEY,
  valor varchar(255)
);

-- Brazil's import rules, changed by the office when the law changes: each key's value from the
-- day it takes effect (desde, yyyyMMdd). The row with the latest desde on or before a parcel's
-- date applies to it.
CREATE TABLE IF NOT EXISTS BUL00025 (
  clave varchar(60) NOT NULL,
  desde varchar(8) NOT NULL,
  valor varchar(1000),
  PRIMARY KEY (clave, desde)
);

-- annulled parcels: numbered and paid for, but they will not travel (motivo as the operator
-- gave it, cuando yyyyMMddhhnnss). Restoring one deletes its row.
CREATE TABLE IF NOT EXISTS BUL00026 (
  id integer NOT NULL PRIMARY KEY,
  motivo varchar(255),
  cuando varchar(14)
);

-- the office's saved sheet profiles for the import: rows of (name, setting, value), the
-- setting "perfil" marking that the profile exists, "columna:N" the sheet title (or column
-- letter) that fills field N, "valor:N" the fixed value of a field the sheet lacks, "gramos"
-- and "modo" its weight unit and distribution mode.
CREATE TABLE IF NOT EXISTS BUL00027 (
  nombre varchar(100) NOT NULL,
  clave varchar(40) NOT NULL,
  valor varchar(1000),
  PRIMARY KEY (nombre, clave)
);
